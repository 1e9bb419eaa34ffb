// The layout analysis's zoning XML writer.
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ZoningDocument.h"
#include "platform/AtomicWrite.h"
#include "platform/TempRoot.h"

namespace {

// The format's type index of each layout type value.
const char* LayoutTypeName(int type) {
  constexpr int kIndex[] = {0 /*JUNK*/, 1 /*TEXT*/, 2 /*PHOTO*/, 3 /*DRAWING*/, 6 /*TABLE*/};
  return type >= 0 && type < static_cast<int>(sizeof kIndex / sizeof kIndex[0]) ? mapkit::ZoningTypeName(kIndex[type])
                                                                               : nullptr;
}

}  // namespace

int ZudevoduvAnalysis::CreateZudevoduvAnalysisXMLZoningInterchangeStandards() {
  mapkit::ZoningDocumentHead head;
  head.name = "Zudevoduv Zoning Analysis";
  head.width = m_width;
  head.height = m_height;
  head.xResolution = m_x_resolution;
  head.yResolution = m_y_resolution;
  // The five types this analysis assigns: junk, text, photo, drawing, table.
  for (int t : {0, 1, 2, 3, 6}) head.flags[t] = true;

  std::vector<mapkit::ZoningRegionView> views;
  for (int i = 0; m_full_regions && i < m_number_of_full_regions; ++i) {
    const RegionFull* r = m_full_regions[i];
    if (!r) continue;
    mapkit::ZoningRegionView v;
    // The stored value is read as it lies: a record may hold a value
    // outside the enumeration, which must not be loaded as one.
    int type = 0;
    static_assert(sizeof type == sizeof r->m_Regiontype);
    std::memcpy(&type, &r->m_Regiontype, sizeof type);
    v.typeName = LayoutTypeName(type);
    v.xMin = r->m_Xmin;
    v.xMax = r->m_Xmax;
    v.yMin = r->m_Ymin;
    v.yMax = r->m_Ymax;
    v.vertexCount = r->m_Nvertices;
    v.xVertices = r->m_Xvertices;
    v.yVertices = r->m_Yvertices;
    v.sizeInPixels = r->m_Sizeinpixels;
    // The other six statistics stay 0.0.
    v.statistics[0] = r->m_Junkprobability;
    v.statistics[1] = r->m_Textprobability;
    v.statistics[2] = r->m_Photoprobability;
    v.statistics[3] = r->m_Drawingprobability;
    v.statistics[6] = r->m_Tableprobability;
    views.push_back(v);
  }
  const std::string document = mapkit::BuildZoningDocument(head, views);
  const std::string path = vxplat::TempRoot() + "ZudevoduvZoningAnalysisXMLOutput.xml";
  return vxplat::WriteFileAtomically(path, document) ? 0 : -1;
}
