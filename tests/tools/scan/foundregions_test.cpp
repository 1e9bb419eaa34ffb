// How varnix-scan names what the preview's analysis found: each region by
// what it is (a photo, a document, a slide, a film frame) in its line and in
// the summary's count, and a document page's orientation in its line and
// its JSON object.
#include "tools/scan/FoundRegions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vxscan::FoundImage;
using vxscan::Media;

TEST(FoundRegions, EachRegionIsNamedByWhatItIs) {
  // The zone decides the kind for prints alone among these rows: zone 6 turns a print into a
  // document, while -1 and 2 leave it a photo. With document media, -1, 1 and 6 all give
  // "document".
  struct Case {
    Media media;
    long zone;
    const char* kind;
  } cases[] = {{Media::Print, -1, "photo"},     {Media::Print, 2, "photo"},      {Media::Print, 6, "document"},
               {Media::Document, 6, "document"}, {Media::Document, 1, "document"}, {Media::Document, -1, "document"},
               {Media::Slide, -1, "slide"},     {Media::Negative, -1, "frame"}};
  for (const Case& c : cases)
    EXPECT_EQ(vxscan::RegionKind(c.media, c.zone), c.kind) << static_cast<int>(c.media) << " " << c.zone;

  // Sets nothing but the kind, so the counts below depend on the kinds and how many there are.
  auto found = [](std::vector<const char*> kinds) {
    std::vector<FoundImage> out(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) out[i].kind = kinds[i];
    return out;
  };
  EXPECT_EQ(vxscan::FoundCount(found({"document"})), "1 document");
  EXPECT_EQ(vxscan::FoundCount(found({"photo", "photo", "photo"})), "3 photos");
  EXPECT_EQ(vxscan::FoundCount(found({"frame", "frame"})), "2 frames");
  // Kinds that differ share no noun, so the count falls back to "regions".
  EXPECT_EQ(vxscan::FoundCount(found({"photo", "document"})), "2 regions");
}

TEST(FoundRegions, ADocumentPageCarriesItsOrientation) {
  FoundImage page;
  page.left = page.top = 0.4;
  page.width = 7.69;
  page.height = 10.16;
  page.zone = 6;
  page.kind = "document";
  page.orientation = 90;
  page.file = "doc-1.tif";
  // The page at 75 pixels per inch: 7.69 x 75 = 576.75, rounded to 577, and 10.16 x 75 = 762.
  page.pixelsWide = 577;
  page.pixelsHigh = 762;
  // Position, kind, zone, orientation and file keep their defaults; the line expected below shows
  // "photo" at 0.00, 0.00 and leaves out the last three.
  FoundImage photo;
  photo.width = 6;
  photo.height = 4;
  photo.skew = -7;
  EXPECT_EQ(vxscan::FoundImageLine(1, page),
            "document 1: 0.40, 0.40 in, 7.69 x 10.16 in, skew 0.0 degrees, orientation 90 degrees, colour, document "
            "zone -> doc-1.tif (577 x 762 pixels)");
  EXPECT_EQ(vxscan::FoundImageLine(2, photo), "photo 2: 0.00, 0.00 in, 6.00 x 4.00 in, skew -7.0 degrees, colour");
  // Matched as text, so key order, spacing and the three decimals of the skew count; the corner
  // values are not compared.
  const std::string json = vxscan::RegionsJson({page, photo});
  EXPECT_NE(json.find("{\"type\": \"colour\", \"zone\": \"document\", \"skew\": 0.000, \"orientation\": 90, "
                      "\"corners\": "),
            std::string::npos)
      << json;
  // "skew" right after "type", and "corners" right after "skew", show that the photo's object has
  // neither zone nor orientation.
  EXPECT_NE(json.find("{\"type\": \"colour\", \"skew\": -7.000, \"corners\": "), std::string::npos) << json;
}

}  // namespace
