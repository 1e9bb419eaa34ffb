// The road of a preview and of a final scan through the whole engine: the
// engine with its full image model on the bitmap pseudo device, the pipe
// thread running, and a sink on the main thread receiving what the host
// would.
#include "tests/VarnixExpress/scanner/RoadFixture.h"

#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

using enginetest::Call;
using roadtest::ScannerRoad;

TEST_F(ScannerRoad, PreviewDeliversTheScanBedInBands) {
  ASSERT_NE(model(), nullptr);
  EXPECT_TRUE(engine()->SourceReady());
  vnx->Capture();
  EXPECT_EQ(engine()->CancelState(), 0);
  const int bed = model()->scanBedImageId();
  ASSERT_NE(bed, 0);
  int begins = 0, bands = 0, ends = 0;
  for (const Call& c : journal) {
    if (c.what != "image" || c.b != bed) continue;
    if (c.a == kImageUsePreviewBegin) ++begins;
    if (c.a == kImageUseBand) ++bands;
    if (c.a == kImageUseEnd) ++ends;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_GT(bands, 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(engine()->LastError().code, 0);

  // The first band's header: a bottom-up 24-bit bitmap the width of the
  // preview.
  for (const Call& c : journal)
    if (c.what == "image" && c.a == kImageUsePreviewBegin) {
      ASSERT_GE(c.infoLength, 40);
      BITMAPINFOHEADER ih{};
      ASSERT_TRUE(vxdib::parseInfoHeader(c.info.data(), 40, &ih));
      EXPECT_EQ(ih.biBitCount, 24);
      EXPECT_GT(ih.biWidth, 0);
      break;
    }
}

TEST_F(ScannerRoad, FinalSaveOfALiftedImageWritesTheFile) {
  vnx->Capture();
  // An inch square from the top left of the bed, drawn at 300 dpi.
  const LONG id = vnx->AddImage(sRect{150.0, 150.0, 300.0, 300.0, 300.0});
  ASSERT_NE(id, 0);
  // After the image page analysis lifted from the capture (the chart, which
  // covers the whole bed).
  EXPECT_EQ(vnx->NumberOfImages(), 2);
  EXPECT_EQ(vnx->GetImageID(1), id);
  EXPECT_EQ(vnx->GetCurrentImageID(), id);
  vnx->PutPropLong(tFinalResolution, 250);
  vnx->Synchronize();
  const std::string out = finalToFile("final.bmp");
  // Above the capture's 200 dpi the image is scanned again, at the final
  // resolution itself (the chart allows up to 300 dpi), not enlarged.
  EXPECT_EQ(model()->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, HighRes)->inputXRes(), 250);
  EXPECT_EQ(engine()->LastError().code, 0);
  if (getenv("VX_ROAD_LOG")) std::printf("%s\n", enginetest::logOf("Pipelines").c_str());
  std::string identify;
  ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + out + "'", &identify), 0) << out;
  while (!identify.empty() && (identify.back() == '\n' || identify.back() == ' ')) identify.pop_back();
  // The inch at the final resolution.
  EXPECT_EQ(identify, "BMP3 250 250") << identify;
  // Upright and in its colours: in the chart red grows to the right, green
  // downwards and blue both ways.
  const auto px = vxtest::PixelsOf(out, {"(2, 2)", "(247, 2)", "(2, 247)"});
  ASSERT_EQ(px.size(), 3u);
  const auto &tl = px[0], &tr = px[1], &bl = px[2];
  EXPECT_GT(tr[0], tl[0] + 20);
  EXPECT_LT(std::abs(bl[0] - tl[0]), 20);
  EXPECT_GT(bl[1], tl[1] + 20);
  EXPECT_GT(bl[2], tl[2] + 20);
  // Upright, unmirrored and unturned, its conversions had nothing to change:
  // the level was kept and no copy of it was made into the spare.
  TImageRecDest* spare = model()->imageBase()->GetImageRecord(id)->spare();
  EXPECT_FALSE(spare->Cache()->fileExists()) << spare->Cache()->path();
}

}  // namespace
