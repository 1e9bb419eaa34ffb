// The scan-bed analysis's zoning XML writer.
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/mapkit/ZoningDocument.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "platform/AtomicWrite.h"
#include "platform/TempRoot.h"

int ScanBedAnalysis::CreateScanBedAnalysisXMLZoningInterchangeStandards() {
  mapkit::ZoningDocumentHead head;
  head.name = "Tesmira Zoning Analysis";
  head.width = columns;
  head.height = rows;
  head.xResolution = xResolution;
  head.yResolution = yResolution;
  for (bool& flag : head.flags) flag = true;

  std::vector<mapkit::ZoningRegionView> views;
  for (int i = 0; regions && i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    // Only the value 1 hides a region.
    if (!r || r->hidden == 1) continue;
    mapkit::ZoningRegionView v;
    // The type values are the format's type indices. The stored value is
    // read as it lies: a record may hold a value outside the enumeration,
    // which must not be loaded as one.
    int type = 0;
    static_assert(sizeof type == sizeof r->regionType);
    std::memcpy(&type, &r->regionType, sizeof type);
    v.typeName = mapkit::ZoningTypeName(type);
    v.xMin = r->xMin;
    v.xMax = r->xMax;
    v.yMin = r->yMin;
    v.yMax = r->yMax;
    v.vertexCount = r->vertexCount;
    v.xVertices = r->xVertices;
    v.yVertices = r->yVertices;
    v.sizeInPixels = r->sizeInPixels;
    // The format's order: junk first, then text (the record keeps text first).
    const double stats[mapkit::kZoningTypeCount] = {
        r->junkPValue,    r->textPValue,    r->photoPValue,           r->drawingPValue,
        r->handwritingPValue, r->cartoonPValue, r->tablePValue,       r->graphPValue,
        r->businessGraphicPValue, r->backgroundPValue, r->equationPValue};
    for (int t = 0; t < mapkit::kZoningTypeCount; ++t) v.statistics[t] = stats[t];
    views.push_back(v);
  }
  const std::string document = mapkit::BuildZoningDocument(head, views);
  const std::string path = vxplat::TempRoot() + "TesmiraZoningAnalysisXMLOutput.xml";
  return vxplat::WriteFileAtomically(path, document) ? 0 : -1;
}
