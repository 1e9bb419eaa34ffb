// The chains the print pipe and the shared builders wire, listed as stage
// names, the tasks the stages get, and the values the builders derive from
// the bus.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/spatial/Tscale.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TfileName.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

// Checks the print pipe and the shared builders by linking real stages behind synthetic sources
// and comparing their names, in order from source to tail, with expected strings. Bus values such
// as media type, saturation, hue and orientation are set first, then a pipe is constructed, a
// builder is run, and the tail, stage tasks or target sizes are read back. Rendering chains hang
// on the pipe's head, capture chains on the static cScannerPipe::m_pSource. Both ends can outlive
// or predecease the pipe, so links are reset between cases.
std::string join(const std::vector<std::string>& n) {
  std::string s;
  for (const auto& x : n) s += (s.empty() ? "" : " > ") + x;
  return s;
}

// Fits the thumb, analysis and retinex chains, where these three stages are neighbours. Render,
// reference and save put Tdescreen after TlinearizePrint and therefore write the stages out.
const std::string kPrintLook = "TlinearizePrint > TphotPrt > TmatrPrint";

// The dictionary comes first so that values and src can be built on it and are destroyed before
// it.
class PrintPipeChains : public ::testing::Test {
 protected:
  // Media 18 is the plain colour print: the photo stage is not told black and white, and the
  // final-scan chain has no gamma-removal stage.
  void SetUp() override {
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_ERROR_CODE, 0);
  }
  // The capture test leaves m_pSource set when it ends. Being static, it would otherwise point at
  // a destroyed source during the next test.
  void TearDown() override {
    cScannerPipe::m_pSource = nullptr;
    dict.deleteTree(dict.root());
  }
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  vxtest::SyntheticSource src{&dict, vxtest::SyntheticSource::Config{}};
};

TEST_F(PrintPipeChains, EachBuilderWiresItsChain) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  vxtest::CollectingSink dest(&dict, "Dest");
  pipe.head(&src);
  pipe.destination(&dest);
  const Trect r(0, 0, 100, 100);
  // The callables take no argument because they capture this test's pipe and rectangle by
  // reference, so the table must not outlive them.
  struct Case {
    const char* builder;
    std::function<Transform*()> build;
    std::string chain;
  };
  // Built one after another on the same stages: each builder must relink
  // exactly its own chain.
  const Case cases[] = {
      {"thumb", [&] { return pipe.buildThumbRenderPipe(); },
       "Src > " + kPrintLook +
           " > Tretinex > TselDarkProcessing > Timtyp > TapplyStdGamma > TpalDiffusion > Tthreshold > Tnegative > "
           "Tconv8"},
      {"render", [&] { return pipe.buildRenderPipe(r); },
       "Src > Tdustnscratch > TlinearizePrint > Tdescreen > TphotPrt > TmatrPrint > Tretinex > Tscale > TscaleBCY > "
       "TscaleBCX > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TImageSpool > Tautosharp > "
       "ThistoTran > Tclip > TpalDiffusion > Tthreshold > Tnegative > Tconv8"},
      {"reference", [&] { return pipe.buildReferenceRenderPipe(r); },
       "Src > TlinearizePrint > Tdescreen > TphotPrt > TmatrPrint > Tscale > TscaleBCY > TscaleBCX > "
       "TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TsharpMeasure > TImageSpool > Tautosharp > "
       "ThistoTran > TpalDiffusion > Tthreshold > Tnegative > Tconv8"},
      {"rapid", [&] { return pipe.buildRapidRenderPipe(r); },
       "Src > TlinearizePrint > Tscale > TscaleBCY > TscaleBCX > Timtyp > TapplyStdGamma > TpalDiffusion > "
       "Tthreshold > Tnegative > Tconv8"},
      {"save", [&] { return pipe.buildSaveToFilePipe(Tpoint{200, 100}, 300); },
       "Src > Tdustnscratch > TlinearizePrint > Tdescreen > TphotPrt > TmatrPrint > Tretinex > Tscale > TscaleBCY > "
       "TscaleBCX > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TImageSpool > Tautosharp > "
       "TpalDiffusion > Tthreshold > Tnegative > TinpBuf > Tconv8"},
      {"analysis", [&] { return pipe.buildImageAnalysisPipe(); },
       "Src > " + kPrintLook +
           " > Tretinex > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TsharpMeasure > "
           "TpalDiffusion > Tthreshold > Tconv8"},
      {"retinex", [&] { return pipe.buildRetinexPipe(); },
       "Src > " + kPrintLook +
           " > Tretinex > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TsharpMeasure > "
           "TpalDiffusion > Tthreshold > Tconv8"},
      {"convert", [&] { return pipe.buildConvertToStdFmtPipe(); }, "Src > Tmirror > Trotate90 > TsmallAngleRotate > Dest"},
      {"source scale", [&] { return pipe.buildSourceScalePipe(FullRes); }, "Src > Tscale > TscaleBCY > TscaleBCX > Dest"},
      {"geometry", [&] { return pipe.buildGeometryPipe(TimRect(0, 0, 50, 50, 300.0), FullRes); },
       "Src > Tcrop > Tscale > TscaleBCY > TscaleBCX > TsmallAngleRotate > Trotate90 > Tmirror > Dest"},
      {"convert in place", [&] { return pipe.buildConvertInPlacePipe(); }, "Src > TsmallAngleRotate > Trotate90 > Tmirror > Dest"},
  };
  for (const Case& c : cases) {
    Transform* tail = c.build();
    ASSERT_NE(tail, nullptr) << c.builder;
    // The names end at the tail, so a link left over from a longer chain built earlier on these
    // stages would only be seen here.
    EXPECT_EQ(tail->output(), nullptr) << c.builder;
    EXPECT_EQ(join(ChainNames(tail)), c.chain) << c.builder;
  }
  // Without a scanner source there is no capture chain; the builders with
  // no caller stay empty.
  EXPECT_EQ(pipe.buildFinalScanPipe(), nullptr);
  // The pipe still has src as its head at this point; the capture builders give null because they
  // start from m_pSource, which this test does not set.
  EXPECT_EQ(pipe.buildProgressiveScanPipe(), nullptr);
  EXPECT_EQ(pipe.buildPrintPipe(Tpoint{}, 300), nullptr);
  EXPECT_EQ(pipe.buildDocRenderPipe(r), nullptr);
  EXPECT_EQ(pipe.buildFileSaveRawPreviewPipe(), nullptr);
}

TEST_F(PrintPipeChains, CaptureChainsStartAtTheScannerSource) {
  // Crosses two media types with and without a destination. Media 28 adds TremoveStandardGamma
  // before the scalers, and leaving out the destination drops just the final Dest.
  struct Case {
    int media;
    bool dest;
    std::string finalChain;
  };
  const Case cases[] = {
      {18, true, "Src > TunCompress > TconvFor2400 > Tscale > TscaleBCY > TscaleBCX > Dest"},
      {28, true, "Src > TunCompress > TconvFor2400 > TremoveStandardGamma > Tscale > TscaleBCY > TscaleBCX > Dest"},
      {18, false, "Src > TunCompress > TconvFor2400 > Tscale > TscaleBCY > TscaleBCX"},
      {28, false, "Src > TunCompress > TconvFor2400 > TremoveStandardGamma > Tscale > TscaleBCY > TscaleBCX"},
  };
  for (const Case& c : cases) {
    values.set(CM_MEDIA_TYPE, c.media);
    cScannerPrintPipe pipe(&dict, 1, 0);
    vxtest::CollectingSink dest(&dict, "Dest");
    cScannerPipe::m_pSource = &src;
    if (c.dest) pipe.destination(&dest);
    Transform* tail = pipe.buildFinalScanPipe();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->output(), nullptr);
    EXPECT_EQ(join(ChainNames(tail)), c.finalChain) << c.media;
    if (c.dest) {
      // Built on the same pipe right after the final-scan chain, so it also proves the relinking.
      // The expected chain is the same for 18 and 28: gamma removal belongs to the final scan
      // alone, and Dest sits in the middle with the scalers behind it.
      EXPECT_EQ(join(ChainNames(pipe.buildProgressiveScanPipe())),
                "Src > TunCompress > TconvFor2400 > Dest > Tscale > TscaleBCY > TscaleBCX > TapplyStdGamma > Tconv8");
    }
    // src outlives the pipe of this iteration, so its output must not go on pointing at one of
    // that pipe's stages.
    src.connectOutput(nullptr);
  }
}

// A stage is shared by several chains and carries the task of the chain built last, so each task
// is read directly after its builder. The source-scale chain has no photo stage, which is why the
// scaler is asked at the end.
TEST_F(PrintPipeChains, StagesGetTheTaskOfTheirChain) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  vxtest::PassStage head(&dict, "Head");
  pipe.head(&head);
  const Trect r(0, 0, 100, 100);
  pipe.buildRenderPipe(r);
  EXPECT_EQ(pipe.m_scaler->m_task, IM_TASK_RENDER);
  EXPECT_EQ(pipe.photo()->m_task, IM_TASK_RENDER);
  pipe.buildImageAnalysisPipe();
  EXPECT_EQ(pipe.photo()->m_task, IM_TASK_ANALYSIS);
  pipe.buildRetinexPipe();
  EXPECT_EQ(pipe.photo()->m_task, IM_TASK_RETINEX);
  pipe.buildSourceScalePipe(ThmbRes);
  EXPECT_EQ(pipe.m_scaler->m_task, IM_TASK_CONVERT);
}

TEST_F(PrintPipeChains, BlackAndWhitePrintsTellThePhotoStage) {
  for (int media : {18, 19, 20}) {
    values.set(CM_MEDIA_TYPE, media);
    cScannerPrintPipe pipe(&dict, 1, 0);
    EXPECT_EQ(pipe.mediaType(), media);
    // 18 must give 0, while 19 and 20 must give 1.
    EXPECT_EQ(pipe.photo()->blackAndWhite(), media == 18 ? 0 : 1) << media;
  }
}

TEST_F(PrintPipeChains, MediaTypeFollowsTheBus) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  EXPECT_FALSE(pipe.needToRemoveDownloadedTonemap());
  values.set(CM_MEDIA_TYPE, 28);
  // The pipe was constructed with media 18. The new value is stored first and the message posted
  // afterwards, so the pipe finds 28 on the bus when it hears of the change.
  values.CoPostMessage(CM_MEDIA_TYPE);
  EXPECT_EQ(pipe.mediaType(), 28);
  EXPECT_TRUE(pipe.needToRemoveDownloadedTonemap());
}

TEST_F(PrintPipeChains, OutputTypeTable) {
  double zero[2] = {0.0, 0.0};
  // Differs from zero by 0.001 in one component, enough for the 0.06 case with media 20 to change
  // from 1 to 0.
  double edge[2] = {0.001, 0.0};
  struct Case {
    double saturation;
    int media;
    double* hue;
    int expected;
  };
  // At saturation 0.05 the result is 1 even for colour media 18 with the hue off zero. Above that,
  // 1 is expected just for media 19 or 20 with a zero hue: 0.06 with 20 and zero gives 1, but with
  // 18, or with edge, it gives 0. The 0.5 case shows that higher saturation does not change this
  // for 19.
  const Case cases[] = {
      {0.05, 18, edge, 1}, {0.06, 20, zero, 1}, {0.06, 18, zero, 0}, {0.06, 20, edge, 0}, {0.5, 19, zero, 1},
  };
  for (const Case& c : cases) {
    values.set(CM_MEDIA_TYPE, c.media);
    values.set(CM_SATURATION, DoubleToFix(c.saturation));
    // The bus carries the address of the pair of doubles and not the numbers, so the arrays must
    // stay alive while a pipe may read them.
    values.set(CM_HUE_XY_X, reinterpret_cast<CoValue>(c.hue));
    values.set(CM_HUE_XY_Y, reinterpret_cast<CoValue>(zero));
    values.set(CM_NEGATIVE_HUE_XY, reinterpret_cast<CoValue>(zero));
    cScannerPrintPipe pipe(&dict, 1, 0);
    EXPECT_EQ(pipe.outputType(), c.expected) << c.saturation << " media " << c.media;
  }
}

TEST_F(PrintPipeChains, AnalysisChainScalesOnlyAbove400Dpi) {
  // Tests both sides of the limit. At 400 dpi nothing is added and the tail is the head itself; at
  // 401 the scalers are linked with a target of 400. Note that TscaleBCX comes before TscaleBCY
  // here, the reverse of the other chains.
  for (int dpi : {400, 401}) {
    vxtest::SyntheticSource::Config cfg;
    cfg.xRes = cfg.yRes = dpi;
    vxtest::SyntheticSource head(&dict, cfg, "Head");
    head.postInit();  // the map the chain will see
    cScannerPrintPipe pipe(&dict, 1, 0);
    pipe.head(&head);
    Transform* tail = pipe.buildDravikPipe();
    EXPECT_EQ(join(ChainNames(tail)), dpi == 400 ? "Head" : "Head > Tscale > TscaleBCX > TscaleBCY");
    if (dpi == 401) {
      EXPECT_EQ(pipe.m_scaler->m_targetRes, 400);
    }
  }
}

TEST_F(PrintPipeChains, RawFileOpenThumbnailBox) {
  struct Case {
    std::int32_t rect[4];
    int box;
  };
  // The box is square and takes the rectangle's longer side, but not less than 256: 80 by 100
  // gives 256, 900 by 300 gives 900.
  Case cases[] = {{{0, 0, 80, 100}, 256}, {{0, 0, 900, 300}, 900}};
  for (Case& c : cases) {
    values.set(CM_RENDER_RECT, reinterpret_cast<CoValue>(c.rect));
    cScannerPrintPipe pipe(&dict, 1, 0);
    vxtest::CollectingSink dest(&dict, "Dest");
    vxtest::CollectingSink thumb(&dict, "Thumb");
    pipe.destination(&dest);
    TfileName name(L"missing.tif");
    Transform* tail = pipe.buildRawFileOpenPipe(name, &thumb);
    // The thumbnail sink ends the chain, while the pipe's destination sits near its start and
    // passes the image on.
    ASSERT_EQ(tail, &thumb);
    EXPECT_EQ(pipe.m_scaler->m_targetWidth, c.box);
    EXPECT_EQ(pipe.m_scaler->m_targetHeight, c.box);
    const auto names = ChainNames(tail);
    // The first name, that of the source the builder makes for the file, is left out of the
    // comparison.
    EXPECT_EQ(join(std::vector<std::string>(names.begin() + 1, names.end())),
              "TunCompress > Dest > TbiselSmooth5 > Tscale > TscaleBCY > TscaleBCX > Thumb");
  }
  cScannerPrintPipe pipe(&dict, 1, 0);
  // Without a thumbnail sink there is no tail to return, so the builder must answer null.
  EXPECT_EQ(pipe.buildRawFileOpenPipe(TfileName(L"missing.tif"), nullptr), nullptr);
}

TEST_F(PrintPipeChains, ConvertInPlaceTurnsByTheDifference) {
  // Stored orientation, mirrored flag; wanted orientation, mirror; expected
  // quarter turns of the rotation stage and the mirror.
  struct Case {
    int r0, m0, r1, m1, degrees, mirror;
  };
  // Orientations count quarter turns: from 3 to 1 is two of them, so 180. The mirror is expected
  // when the stored and wanted flags differ. A quarter turn followed by a mirror undoes itself
  // when repeated, so going from 0 plain to 1 mirrored and going back both need 90 and a mirror,
  // not 90 one way and 270 the other.
  const Case cases[] = {{3, 0, 1, 0, 180, 0}, {1, 1, 3, 1, 180, 0}, {0, 0, 1, 1, 90, 1}, {1, 1, 0, 0, 90, 1}};
  for (const Case& c : cases) {
    // The bus holds the wanted state, while the stored one travels in the image record given to
    // the head. The small angle is set to 0 so that quarter turns and mirror are all that is asked
    // for.
    values.set(CM_ORIENTATION, c.r1);
    values.set(CM_MIRROR, c.m1);
    values.set(CM_SMALL_ANGLE_ROTATION, 0);
    TImageRecDest stored(&dict, 1, FullRes);
    stored.orientation(c.r0);
    stored.mirrored(static_cast<unsigned char>(c.m0));
    TransformMap map;
    map.width(16);
    map.height(16);
    TfullImageSource head(&dict, 1, &map, &stored);
    vxtest::CollectingSink dest(&dict, "Dest");
    cScannerPrintPipe pipe(&dict, 1, 0);
    // A full-image source is used here instead of the fixture's src because it carries the record
    // with the stored orientation.
    pipe.head(&head);
    pipe.destination(&dest);
    ASSERT_NE(pipe.buildConvertInPlacePipe(), nullptr);
    EXPECT_EQ(pipe.m_rotate90->angle(), c.degrees) << c.r0 << "," << c.m0 << " -> " << c.r1 << "," << c.m1;
    EXPECT_EQ(pipe.m_mirror->mirror(), c.mirror != 0);
  }
}

TEST_F(PrintPipeChains, NoTransformsPipeHasNoStages) {
  // The last constructor argument is 1 here and 0 in the other tests; with 1 the stage pointers
  // stay null.
  cScannerPrintPipe bare(&dict, 1, 1);
  EXPECT_EQ(bare.m_scaler, nullptr);
  EXPECT_EQ(bare.m_outputConverter, nullptr);
  // A source-only pipe likewise has no decompressor, and its builders must return null instead of
  // linking stages that do not exist.
  cScannerPipeSource source(&dict, 0);
  EXPECT_EQ(source.m_decompressor, nullptr);
  EXPECT_EQ(source.buildFinalScanPipe(), nullptr);
  EXPECT_EQ(source.buildImageAnalysisPipe(), nullptr);
}

}  // namespace
