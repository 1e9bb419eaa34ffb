// The chains the slide, negative and document pipes wire, the media choices
// their constructors make, and the output gamma of documents.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/photo/TphotNeg2.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/photo/TtransparencyLinearize.h"
#include "VarnixExpress/pipes/cScannerDocPipe.h"
#include "VarnixExpress/pipes/cScannerNegativePipe.h"
#include "VarnixExpress/pipes/cScannerTranspPipe.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/tonestages/Tgamma.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

// Builds image pipes for slides, negatives and documents on a synthetic source and compares the
// stages they link, written as one string of names from source to tail, with a spelled-out chain.
// The media type and render flag go onto the bus before a pipe is constructed, because the
// constructors read them to choose stages and flags. Rendering builders start from the pipe's own
// head, capture builders from the static cScannerPipe::m_pSource. Source and sinks are shared or
// short-lived, so links to them are cut before the next pipe or case. The later tests check
// black-and-white flags, the automatic exposure and colour requests, and the gamma curve that
// document builders give their output.
std::string join(const std::vector<std::string>& n) {
  std::string s;
  for (const auto& x : n) s += (s.empty() ? "" : " > ") + x;
  return s;
}

// Pairs one builder with the chain it must leave behind. The callable takes the pipe as a
// cScannerPipe reference, so the same table form serves the slide, negative and document pipes,
// and the builder name serves as the label when a check fails.
struct Case {
  const char* builder;
  std::function<Transform*(cScannerPipe&)> build;
  std::string chain;
};

const Trect kRect(0, 0, 100, 100);

// The render tails the three media share from the scaler on.
const std::string kRenderTail =
    "Tscale > TscaleBCY > TscaleBCX > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5";
// Shared by the analysis and retinex chains of slides and negatives. It starts at Tretinex without
// any scaler, and unlike kOutputTail it goes from Tthreshold straight to Tconv8 with no Tnegative
// between.
const std::string kAnalysisTail =
    "Tretinex > TselDarkProcessing > Timtyp > TapplyStdGamma > TbiselSmooth5 > TsharpMeasure > TpalDiffusion > "
    "Tthreshold > Tconv8";
// The save chains can't use this tail because they put TinpBuf between Tnegative and Tconv8, so
// they spell their last stages out.
const std::string kOutputTail = "TpalDiffusion > Tthreshold > Tnegative > Tconv8";

// The dictionary is declared first because values and src are built with its address; members are
// destroyed in reverse order, so it also outlives both.
class MediaPipeChains : public ::testing::Test {
 protected:
  // Gives the pipes a known starting state: colour scanner, no error, negative rendering off, and
  // media 11, for which the slide pipe is neither black and white nor fitted with a gamma-removal
  // stage. A test that needs something else overrides the value before it constructs its pipe.
  void SetUp() override {
    values.set(CM_SCANNER_HAS_COLOR, 1);
    values.set(CM_MEDIA_TYPE, 11);
    values.set(CM_ERROR_CODE, 0);
    values.set(CM_NEGATIVE_RENDER, 0);
  }
  // m_pSource is static and would carry a pointer to this fixture's src into the next test. Pipes
  // are locals of the test bodies, so they are already gone when the dictionary tree is deleted.
  void TearDown() override {
    cScannerPipe::m_pSource = nullptr;
    dict.deleteTree(dict.root());
  }
  // Builds every case one after another on the same pipe: each builder must
  // relink exactly its own chain.
  void expectChains(cScannerPipe& pipe, const std::vector<Case>& cases) {
    // This sink lives only as long as the helper, which is why the pipe is told to forget it
    // before returning.
    vxtest::CollectingSink dest(&dict, "Dest");
    pipe.head(&src);
    pipe.destination(&dest);
    for (const Case& c : cases) {
      Transform* tail = c.build(pipe);
      ASSERT_NE(tail, nullptr) << c.builder;
      // The list of names runs from the source up to the tail it is asked for, so a stage still
      // hanging behind the tail from an earlier build would not show in the string. This check
      // catches such a leftover link.
      EXPECT_EQ(tail->output(), nullptr) << c.builder;
      EXPECT_EQ(join(ChainNames(tail)), c.chain) << c.builder;
    }
    // Head, destination and the source's output are all cleared, so the caller can build again on
    // the same pipe or hand src to another one without inheriting links.
    pipe.head(nullptr);
    pipe.destination(nullptr);
    src.connectOutput(nullptr);
  }
  // The final-scan chain with and without a destination.
  std::string finalChain(cScannerPipe& pipe, Transform* dest) {
    // Capture chains begin at the shared scanner source and not at the pipe's head, so the source
    // is installed here and taken out again before returning.
    cScannerPipe::m_pSource = &src;
    pipe.destination(dest);
    Transform* tail = pipe.buildFinalScanPipe();
    // A builder that returns null yields an empty string, which then differs from the expected
    // chain and is reported by the caller instead of being walked.
    std::string s = tail ? join(ChainNames(tail)) : "";
    if (tail) {
      EXPECT_EQ(tail->output(), nullptr);
    }
    // The sink belongs to the caller and the pipe usually dies right after this call, while src
    // lives on for the next case; without these resets src would keep pointing at a stage of a
    // destroyed pipe.
    pipe.destination(nullptr);
    src.connectOutput(nullptr);
    cScannerPipe::m_pSource = nullptr;
    return s;
  }
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  vxtest::SyntheticSource src{&dict, vxtest::SyntheticSource::Config{}};
};

// The variable look holds the three slide stages where they stand side by side. Render and save
// write them out because Tdescreen sits between linearising and TphotTransparency, and rapid
// because it leaves TtransparencyLinearize out. The slide reference chain also has no Tretinex,
// unlike the one for negatives.
TEST_F(MediaPipeChains, SlideBuildersWireTheirChains) {
  cScannerTranspPipe pipe(&dict, 1, 0);
  const std::string look = "TtransparencyLinearize > TphotTransparency > TmatrSlide";
  expectChains(
      pipe,
      {
          {"thumb", [](cScannerPipe& p) { return p.buildThumbRenderPipe(); },
           "Src > " + look + " > Tretinex > Timtyp > TselDarkProcessing > TapplyStdGamma > " + kOutputTail},
          {"render", [](cScannerPipe& p) { return p.buildRenderPipe(kRect); },
           "Src > Tdustnscratch > TtransparencyLinearize > Tdescreen > TphotTransparency > TmatrSlide > Tretinex > " +
               kRenderTail + " > TsharpMeasure > TImageSpool > Tautosharp > ThistoTran > Tclip > " + kOutputTail},
          {"reference", [](cScannerPipe& p) { return p.buildReferenceRenderPipe(kRect); },
           "Src > " + look + " > " + kRenderTail + " > TsharpMeasure > TImageSpool > Tautosharp > ThistoTran > " +
               kOutputTail},
          {"rapid", [](cScannerPipe& p) { return p.buildRapidRenderPipe(kRect); },
           "Src > Tscale > TscaleBCY > TscaleBCX > TphotTransparency > TmatrSlide > Timtyp > TapplyStdGamma > " +
               kOutputTail},
          {"save", [](cScannerPipe& p) { return p.buildSaveToFilePipe(Tpoint{200, 100}, 300); },
           "Src > Tdustnscratch > ThwDustnScratchnSmooth > TtransparencyLinearize > Tdescreen > TphotTransparency > "
           "TmatrSlide > Tretinex > " +
               kRenderTail + " > TImageSpool > Tautosharp > TpalDiffusion > Tthreshold > Tnegative > TinpBuf > Tconv8"},
          {"analysis", [](cScannerPipe& p) { return p.buildImageAnalysisPipe(); },
           "Src > " + look + " > " + kAnalysisTail},
          {"retinex", [](cScannerPipe& p) { return p.buildRetinexPipe(); }, "Src > " + look + " > " + kAnalysisTail},
          {"convert", [](cScannerPipe& p) { return p.buildConvertToStdFmtPipe(); },
           "Src > Tmirror > Trotate90 > TsmallAngleRotate > Dest"},
      });
  // The general linearizer pointer must name the slide pipe's own lineariser. The document pipe
  // leaves the same pointer null.
  EXPECT_EQ(pipe.m_mediaLinearizer, pipe.lineariser());
  EXPECT_EQ(pipe.buildDocRenderPipe(kRect), nullptr);
}

TEST_F(MediaPipeChains, NegativeBuildersWireTheirChains) {
  for (int render : {0, 1}) {
    // Has to come before the pipe is constructed: the constructor reads the flag to pick the photo
    // stage and to decide whether a TnegRender stage exists.
    values.set(CM_NEGATIVE_RENDER, render);
    cScannerNegativePipe pipe(&dict, 1, 0);
    // The second-generation stage reports itself under its base's name.
    const std::string photo = render ? "Tphoto" : "TphotNeg";
    // The stage's name can't prove its class, so the type is checked by a cast: it must succeed
    // with the flag at 1 and fail with it at 0.
    EXPECT_EQ(dynamic_cast<TphotNeg2*>(pipe.photo()) != nullptr, render == 1);
    // With render 0 this gives "TphotNeg > TpaperInterImage > TmatrixSW"; with render 1 it gives
    // "Tphoto > TpaperInterImage > TmatrixSW > TnegRender".
    const std::string look = photo + " > TpaperInterImage > TmatrixSW" + (render ? " > TnegRender" : "");
    expectChains(
        pipe,
        {
            {"thumb", [](cScannerPipe& p) { return p.buildThumbRenderPipe(); },
             "Src > TnegScanLinearize > " + look +
                 " > Tretinex > TselDarkProcessing > Timtyp > TapplyStdGamma > " + kOutputTail},
            {"render", [](cScannerPipe& p) { return p.buildRenderPipe(kRect); },
             "Src > Tdustnscratch > TnegScanLinearize > Tdescreen > " + look + " > Tretinex > " + kRenderTail +
                 " > TsharpMeasure > TImageSpool > Tautosharp > ThistoTran > Tclip > " + kOutputTail},
            {"reference", [](cScannerPipe& p) { return p.buildReferenceRenderPipe(kRect); },
             "Src > TnegScanLinearize > " + look + " > Tretinex > " + kRenderTail +
                 " > TsharpMeasure > TImageSpool > Tautosharp > ThistoTran > " + kOutputTail},
            {"rapid", [](cScannerPipe& p) { return p.buildRapidRenderPipe(kRect); },
             "Src > TnegScanLinearize > Tscale > TscaleBCY > TscaleBCX > " + look + " > Timtyp > TapplyStdGamma > " +
                 kOutputTail},
            {"save", [](cScannerPipe& p) { return p.buildSaveToFilePipe(Tpoint{200, 100}, 300); },
             "Src > Tdustnscratch > ThwDustnScratchnSmooth > TnegScanLinearize > Tdescreen > " + look +
                 " > Tretinex > " + kRenderTail +
                 " > TImageSpool > Tautosharp > TpalDiffusion > Tthreshold > Tnegative > TinpBuf > Tconv8"},
            {"analysis", [](cScannerPipe& p) { return p.buildImageAnalysisPipe(); },
             "Src > TnegScanLinearize > " + look + " > " + kAnalysisTail},
            {"retinex", [](cScannerPipe& p) { return p.buildRetinexPipe(); },
             "Src > TnegScanLinearize > " + look + " > " + kAnalysisTail},
        });
  }
}

// Two conditions decide whether TnegRender appears: the flag must be on when the pipe is
// constructed, so that the stage exists, and still on when a chain is built. Each half of the test
// breaks one of them.
TEST_F(MediaPipeChains, NegativeRenderStageOnlyWhenOnAtConstruction) {
  values.set(CM_NEGATIVE_RENDER, 0);
  cScannerNegativePipe pipe(&dict, 1, 0);
  EXPECT_EQ(pipe.render(), nullptr);
  // Turning the flag on now is too late for this pipe, which has no render stage to link, so its
  // chain must stay without one.
  values.set(CM_NEGATIVE_RENDER, 1);
  pipe.head(&src);
  EXPECT_EQ(join(ChainNames(pipe.buildThumbRenderPipe())).find("TnegRender"), std::string::npos);

  // Made at construction but switched off later: the chains skip it.
  cScannerNegativePipe withRender(&dict, 1, 0);
  // The flag was still 1 when this second pipe was constructed, so the stage is there; the next
  // line then switches it off for the build.
  ASSERT_NE(withRender.render(), nullptr);
  values.set(CM_NEGATIVE_RENDER, 0);
  // The first pipe gives up src before the second one takes it as its head, since both would
  // otherwise hold the same source.
  pipe.head(nullptr);
  withRender.head(&src);
  EXPECT_EQ(join(ChainNames(withRender.buildRapidRenderPipe(kRect))).find("TnegRender"), std::string::npos);
  withRender.head(nullptr);
  src.connectOutput(nullptr);
}

TEST_F(MediaPipeChains, DocumentBuildersWireTheirChains) {
  cScannerDocPipe pipe(&dict, 1, 0);
  // One string serves three entries: the document, ordinary and reference render builders must all
  // produce the same chain.
  const std::string render =
      "Src > TlinearizePrint > Tdescreen > TautoDocPrint > TmatrPrint > Tscale > TscaleBCY > TscaleBCX > Timtyp > "
      "TapplyStdGamma > TsharpMap > ThistoTran > Tthreshold > Tnegative > Tconv8";
  expectChains(pipe,
               {
                   {"thumb", [](cScannerPipe& p) { return p.buildThumbRenderPipe(); },
                    "Src > TlinearizePrint > TautoDocPrint > TmatrPrint > Timtyp > TapplyStdGamma > TsharpMap > "
                    "Tthreshold > Tnegative > Tconv8"},
                   {"doc render", [](cScannerPipe& p) { return p.buildDocRenderPipe(kRect); }, render},
                   {"render", [](cScannerPipe& p) { return p.buildRenderPipe(kRect); }, render},
                   {"reference", [](cScannerPipe& p) { return p.buildReferenceRenderPipe(kRect); }, render},
                   {"rapid", [](cScannerPipe& p) { return p.buildRapidRenderPipe(kRect); },
                    "Src > TlinearizePrint > Tscale > TscaleBCY > TscaleBCX > Timtyp > TapplyStdGamma > Tthreshold > "
                    "Tnegative > Tconv8"},
                   {"save", [](cScannerPipe& p) { return p.buildSaveToFilePipe(Tpoint{200, 100}, 300); },
                    "Src > TlinearizePrint > Tdescreen > TautoDocPrint > TmatrPrint > Tscale > TscaleBCY > TscaleBCX > "
                    "Timtyp > TapplyStdGamma > TsharpMap > Tthreshold > Tnegative > TinpBuf > Tconv8"},
                   {"analysis", [](cScannerPipe& p) { return p.buildImageAnalysisPipe(); },
                    "Src > TlinearizePrint > TautoDocPrint > TmatrPrint > Timtyp > TapplyStdGamma > TsharpMap > "
                    "Tthreshold > Tconv8"},
               });
  // expectChains has cleared the head. It is set again so that the null from the retinex builder
  // can't be put down to a pipe without a source.
  pipe.head(&src);
  EXPECT_EQ(pipe.buildRetinexPipe(), nullptr);
  pipe.head(nullptr);
  // Stays null although the document chains do contain TlinearizePrint.
  EXPECT_EQ(pipe.m_mediaLinearizer, nullptr);
}

TEST_F(MediaPipeChains, CaptureChainsPerMedia) {
  // Holds a factory instead of a pipe, because the pipe may be constructed only after the media
  // type of its case is on the bus.
  struct Capture {
    int media;
    std::function<std::unique_ptr<cScannerPipe>()> make;
    std::string withDest;
  };
  auto transp = [this] { return std::unique_ptr<cScannerPipe>(new cScannerTranspPipe(&dict, 1, 0)); };
  auto negative = [this] { return std::unique_ptr<cScannerPipe>(new cScannerNegativePipe(&dict, 1, 0)); };
  auto doc = [this] { return std::unique_ptr<cScannerPipe>(new cScannerDocPipe(&dict, 1, 0)); };
  // The scalers square what a device delivers at unequal resolutions.
  const std::string plain = "Src > TunCompress > TconvFor2400 > Tscale > TscaleBCY > TscaleBCX > Dest";
  // Same as plain with TremoveStandardGamma ahead of the scalers. Slides get it for media 26 and
  // negatives for 0 and 27, while 11 and 1 go without. The document pipe has Tsmooth5 in place of
  // TconvFor2400 and no removal stage, even for 26.
  const std::string removed =
      "Src > TunCompress > TconvFor2400 > TremoveStandardGamma > Tscale > TscaleBCY > TscaleBCX > Dest";
  const Capture cases[] = {
      {26, transp, removed}, {11, transp, plain},  {0, negative, removed},
      {27, negative, removed}, {1, negative, plain},
      {26, doc, "Src > TunCompress > Tsmooth5 > Tscale > TscaleBCY > TscaleBCX > Dest"},
  };
  for (const Capture& c : cases) {
    values.set(CM_MEDIA_TYPE, c.media);
    values.set(CM_CAPTURE_RESOLUTION, 2400);
    auto pipe = c.make();
    vxtest::CollectingSink dest(&dict, "Dest");
    EXPECT_EQ(finalChain(*pipe, &dest), c.withDest) << c.media;
    // Without a destination the chain must be the same minus its last name: " > Dest" is 7
    // characters, so the expected text ends at TscaleBCX.
    EXPECT_EQ(finalChain(*pipe, nullptr), c.withDest.substr(0, c.withDest.size() - 7)) << c.media;
  }
  // Progressive scans of film mirror behind the destination; documents smooth.
  const std::pair<std::function<std::unique_ptr<cScannerPipe>()>, std::string> progressive[] = {
      {transp, "Src > TunCompress > TconvFor2400 > Dest > Tmirror > Tscale > TscaleBCY > TscaleBCX > TapplyStdGamma > "
               "Tconv8"},
      {negative, "Src > TunCompress > TconvFor2400 > Dest > Tmirror > Tscale > TscaleBCY > TscaleBCX > "
                 "TapplyStdGamma > Tconv8"},
      {doc, "Src > TunCompress > Tsmooth5 > Dest > Tscale > TscaleBCY > TscaleBCX > TapplyStdGamma > Tconv8"},
  };
  // The loop above ends on media 26, for which a slide pipe removes gamma; 11 brings back film
  // chains without that stage.
  values.set(CM_MEDIA_TYPE, 11);
  for (const auto& [make, expected] : progressive) {
    auto pipe = make();
    vxtest::CollectingSink dest(&dict, "Dest");
    cScannerPipe::m_pSource = &src;
    pipe->destination(&dest);
    EXPECT_EQ(join(ChainNames(pipe->buildProgressiveScanPipe())), expected);
    // The sink was declared after the pipe and is therefore destroyed first, so the pipe must let
    // go of it before the iteration ends.
    pipe->destination(nullptr);
    src.connectOutput(nullptr);
    cScannerPipe::m_pSource = nullptr;
  }
}

// The flag is checked on a newly constructed pipe per media type. Slides count as black and white
// for 6, 10 and 14, negatives for 3, 9 and 16; the other values in the lists are colour controls
// that must give 0.
TEST_F(MediaPipeChains, BlackAndWhiteMediaChoices) {
  for (int media : {6, 10, 14, 11, 12}) {
    values.set(CM_MEDIA_TYPE, media);
    cScannerTranspPipe pipe(&dict, 1, 0);
    const bool bw = media == 6 || media == 10 || media == 14;
    EXPECT_EQ(pipe.lineariser()->m_blackAndWhite, bw ? 1 : 0) << media;
  }
  for (int media : {3, 9, 16, 7, 0}) {
    values.set(CM_MEDIA_TYPE, media);
    cScannerNegativePipe pipe(&dict, 1, 0);
    const bool bw = media == 3 || media == 9 || media == 16;
    EXPECT_EQ(pipe.photo()->blackAndWhite(), bw ? 1 : 0) << media;
  }
}

TEST_F(MediaPipeChains, AnalysisRaisesTheAutomaticRequests) {
  values.set(CM_DO_AUTO_EXPOSE, 1);
  values.set(CM_DO_AUTO_COLOR, 1);
  cScannerNegativePipe pipe(&dict, 1, 0);
  pipe.head(&src);
  // The retinex builder runs first, while both requests are still pending on the bus, to show that
  // it leaves exposure alone. Run after the analysis builder, it would find them already consumed.
  pipe.buildRetinexPipe();
  EXPECT_EQ(pipe.photo()->m_autoExposure, 0);
  pipe.buildImageAnalysisPipe();
  EXPECT_EQ(pipe.photo()->m_autoExposure, 1);
  EXPECT_EQ(pipe.photo()->m_autoColor, 1);
  // Taking a request also clears it on the bus, so the two values must read 0 once the photo stage
  // has its flags.
  EXPECT_EQ(values.get(CM_DO_AUTO_EXPOSE), 0);
  EXPECT_EQ(values.get(CM_DO_AUTO_COLOR), 0);
  pipe.head(nullptr);
  src.connectOutput(nullptr);
}

// The document output gamma, judged by the gamma applier's curve against
// a reference stage given the expected gamma (0: the stage's default).
TEST_F(MediaPipeChains, DocumentOutputGamma) {
  // Samples the stage's 16-bit map at steps of 4099, from 0 to 61485, which gives 16 points. A
  // stage without a map gives an empty list.
  auto curve = [](TapplyStandardGamma* g) {
    std::vector<unsigned short> v;
    Ttonemap* m = g->m_compositeMap;
    if (m && m->map())
      for (int i = 0; i < 65536; i += 4099) v.push_back(m->map()[i]);
    return v;
  };
  // Builds a separate stage per call, applies the render defaults and then puts the wanted gamma
  // on top; with 0 the defaults stand, which is how the dflt curve arises.
  auto reference = [&](double gamma) {
    TapplyStandardGamma g(&dict, 1);
    g.setDefaults(IM_TASK_RENDER);
    if (gamma > 0) g.putGamma(gamma);
    return curve(&g);
  };
  const auto g22 = reference(2.2), g18 = reference(1.8), dflt = reference(0);
  // Two stages without maps would compare equal as empty lists, and equal 2.2 and 1.8 curves could
  // not tell the cases apart. Both checks must hold before the table below means anything.
  ASSERT_FALSE(g22.empty());
  ASSERT_NE(g22, g18);
  struct G {
    const char* builder;
    int imageType;
    std::function<Transform*(cScannerPipe&)> build;
    const std::vector<unsigned short>* expected;
  };
  // Image types 0 and 1 expect the 2.2 curve when thumbnailed or rendered, and type 4 expects 1.8.
  // Grey, type 2, keeps the default, and so does saving to a file, even for type 0, whose
  // thumbnail gets 2.2.
  const G cases[] = {
      {"thumb bw", 0, [](cScannerPipe& p) { return p.buildThumbRenderPipe(); }, &g22},
      {"render bw", 1, [](cScannerPipe& p) { return p.buildRenderPipe(kRect); }, &g22},
      {"doc render bw", 1, [](cScannerPipe& p) { return p.buildDocRenderPipe(kRect); }, &g22},
      {"doc render colour", 4, [](cScannerPipe& p) { return p.buildDocRenderPipe(kRect); }, &g18},
      {"thumb grey", 2, [](cScannerPipe& p) { return p.buildThumbRenderPipe(); }, &dflt},
      {"save bw", 0, [](cScannerPipe& p) { return p.buildSaveToFilePipe(Tpoint{10, 10}, 300); }, &dflt},
  };
  for (const G& c : cases) {
    cScannerDocPipe pipe(&dict, 1, 0);
    // The pipe's image-type stage publishes the image's type.
    pipe.m_neuron->CoPutValue(CM_IMAGE_TYPE, c.imageType, 1);
    // Confirms that the type can be read back through the pipe's own neuron before the builder
    // runs, so a wrong curve points to the builder and not to a value that never arrived.
    ASSERT_EQ(pipe.m_neuron->CoGetValue(CM_IMAGE_TYPE, 1), c.imageType);
    pipe.head(&src);
    ASSERT_NE(c.build(pipe), nullptr);
    EXPECT_EQ(curve(pipe.m_gammaApplier), *c.expected) << c.builder;
    pipe.head(nullptr);
    src.connectOutput(nullptr);
  }
}

}  // namespace
