// Raw capture of converted lines: the "RawFile" switch, private TIFF and raw
// files judged by tiffinfo and PIL, numbering, short scans.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "tests/VarnixExpress/conv16/Conv16TestUtil.h"
#include "tests/support/SyntheticStages.h"

using conv16test::ScopedRawFile;
using conv16test::ScopedTempRoot;
using vxplat::PlistValue;
using vxtest::SyntheticSource;

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

// lstat does not follow links, so a link counts as present even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

unsigned Mode(const std::string& path) {
  struct stat st;
  // A missing file yields 0, which matches neither 0600 nor 0700, so the mode checks fail on it
  // too.
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Pulls source -> Tconv16 -> sink; returns the sink's rows.
struct CaptureRun {
  vxtest::PullResult result;
  std::vector<std::vector<unsigned char>> rows;
  std::string captureName;
  int captureNumber = -1;
};
// The bus value is set and the chain linked before pulling. The name and number are copied out
// while conv is alive; all stages are destroyed before the caller goes on, so the files are
// examined only after the converter has gone.
CaptureRun Capture(const SyntheticSource::Config& cfg, int block = 2, CoValue shortIsIncomplete = 0) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_SHORT_IMAGE_IS_INCOMPLETE, shortIsIncomplete);
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 0);
  vxtest::CollectingSink sink(&dict);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  CaptureRun run;
  run.result = vxtest::pullChain(&sink, block);
  run.rows = sink.rows;
  run.captureName = conv.captureFileName();
  run.captureNumber = conv.captureNumber();
  return run;
}

// The samples of a 16-bit TIFF as PIL and numpy read them: gray through
// PIL's own decoder, RGB from the strip PIL's tags point at.
std::vector<int> PilSamples(const std::string& path, std::string* header) {
  // Tags 258, 277, 273 and 279 are bits per sample, samples per pixel, strip offsets and strip
  // byte counts in TIFF. For RGB the script reads only the first strip and decodes it as
  // big-endian, so the check holds for files with one strip.
  const std::string script = vxtest::makeTempDir("py") + "read.py";
  vxtest::writeFile(script,
                    "import sys\n"
                    "import numpy as np\n"
                    "from PIL import Image\n"
                    "im = Image.open(sys.argv[1])\n"
                    "bits = im.tag_v2[258]\n"
                    "spp = im.tag_v2.get(277, 1)\n"
                    "print(im.size[0], im.size[1], spp, bits[0] if isinstance(bits, tuple) else bits)\n"
                    "if spp == 1:\n"
                    "    a = np.array(im).astype(np.int64).flatten()\n"
                    "else:\n"
                    "    off = im.tag_v2[273][0]\n"
                    "    n = im.tag_v2[279][0]\n"
                    "    data = open(sys.argv[1], 'rb').read()[off:off + n]\n"
                    "    a = np.frombuffer(data, dtype='>u2').astype(np.int64)\n"
                    "print(' '.join(str(v) for v in a))\n");
  std::string out;
  // On failure the result is empty and header stays as it was; the paths go into single quotes and
  // so must not contain one.
  if (vxtest::runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", &out) != 0) return {};
  std::istringstream in(out);
  std::getline(in, *header);
  std::vector<int> v;
  int x;
  while (in >> x) v.push_back(x);
  return v;
}

// Delivered rows are in host order and the script decodes the big-endian file, so both sides are
// compared as plain numbers. An odd last byte of a row would be left out.
std::vector<int> RowSamples(const std::vector<std::vector<unsigned char>>& rows) {
  std::vector<int> v;
  for (const auto& r : rows)
    for (std::size_t i = 0; i + 1 < r.size(); i += 2) v.push_back(conv16test::sample16(r, i / 2));
  return v;
}

}  // namespace

TEST(Tconv16Capture, OffUnlessRawFileIsANonzero32BitValue) {
  const PlistValue zero = PlistValue::Integer(0);
  const PlistValue yes = PlistValue::Boolean(true);  // one byte, not four
  const PlistValue text = PlistValue::String("1");
  // The first case removes the preference; the others give it a zero, a value of the wrong size
  // and a text.
  const PlistValue* cases[] = {nullptr, &zero, &yes, &text};
  for (const PlistValue* value : cases) {
    ScopedTempRoot root;
    ScopedRawFile raw(value);
    SyntheticSource::Config cfg;
    cfg.height = 4;
    CaptureRun run = Capture(cfg);
    EXPECT_EQ(run.result.code, 0);
    EXPECT_EQ(run.captureName, "");
    // With capture off not even the folder may be created.
    EXPECT_FALSE(Exists(root.captures()));
  }
}

// A scan captured as big-endian 16-bit TIFF files, numbered in turn, read
// back by tiffinfo and PIL with exactly the delivered samples.
TEST(Tconv16Capture, TiffCapturesHoldTheConvertedLines) {
  ScopedTempRoot root;
  const PlistValue on = PlistValue::Integer(1);
  ScopedRawFile raw(&on);
  struct Case {
    int type;
    const char* photometric;
    int samples;
  } cases[] = {{9, "RGB color", 3}, {12, "min-is-black", 1}};
  // root lives across both cases, so the numbering goes on in one folder: Tconv16dat000.tif, then
  // Tconv16dat001.tif.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    SyntheticSource::Config cfg;
    cfg.type = T(c.type);
    cfg.width = 7;
    cfg.height = 5;
    // Unequal resolutions would show a swap of the two axes.
    cfg.xRes = 600;
    cfg.yRes = 300;
    cfg.pattern.kind = vxtest::Pattern::Noise;
    cfg.pattern.value = 5;
    CaptureRun run = Capture(cfg);
    ASSERT_EQ(run.result.code, 0);
    char name[64];
    std::snprintf(name, sizeof name, "Tconv16dat%.3d.tif", number++);
    const std::string path = root.captures() + name;
    EXPECT_EQ(run.captureName, path);
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(root.captures()), 0700u);
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + path + "' 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 7 Image Length: 5"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.samples)), std::string::npos) << info;
    EXPECT_NE(info.find(c.photometric), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 600, 300"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    std::string header;
    const std::vector<int> samples = PilSamples(path, &header);
    EXPECT_EQ(header, "7 5 " + std::to_string(c.samples) + " 16");
    EXPECT_EQ(samples, RowSamples(run.rows));
    // PilSamples returns an empty list on failure; the count, 7 × 5 × 3 = 105 for colour and 35
    // for grey, rules out two empty lists that compare equal.
    EXPECT_EQ(samples.size(), 7u * 5u * static_cast<unsigned>(c.samples));
  }
}

TEST(Tconv16Capture, WithAllFiveHundredNamesTakenNumberZeroIsReplaced) {
  ScopedTempRoot root;
  const PlistValue on = PlistValue::Integer(1);
  ScopedRawFile raw(&on);
  // The folder is made here with mode 0700 so that the 500 names, 000 to 499, exist before the
  // capture looks for a free one.
  ASSERT_EQ(mkdir(root.captures().c_str(), 0700), 0);
  char name[64];
  for (int n = 0; n < 500; ++n) {
    std::snprintf(name, sizeof name, "Tconv16dat%.3d.tif", n);
    vxtest::writeFile(root.captures() + name, "old");
  }
  SyntheticSource::Config cfg;
  cfg.type = T(18);
  cfg.height = 3;
  CaptureRun run = Capture(cfg);
  ASSERT_EQ(run.result.code, 0);
  EXPECT_EQ(run.captureNumber, 0);
  std::string info;
  // tiffinfo would reject the text "old", so its success shows that file 000 was written anew,
  // while 001 must be untouched.
  EXPECT_EQ(vxtest::runCommand("tiffinfo '" + root.captures() + "Tconv16dat000.tif' 2>&1", &info), 0) << info;
  EXPECT_EQ(vxtest::readFile(root.captures() + "Tconv16dat001.tif"), "old");
}

// A scan cut short: the TIFF ends at the lines written, or is not kept at
// all when a short image counts as incomplete.
TEST(Tconv16Capture, ShortScanIsCutOrDropped) {
  for (CoValue incomplete : {0, 1}) {
    SCOPED_TRACE(incomplete);
    ScopedTempRoot root;
    // The 7 shows that a value other than 1 switches capture on as well.
    const PlistValue on = PlistValue::Integer(7);
    ScopedRawFile raw(&on);
    SyntheticSource::Config cfg;
    cfg.type = T(12);
    cfg.width = 9;
    cfg.height = 10;
    cfg.deliver = 4;
    // Blocks of 3 bring the 4 available lines in two pulls, 3 and then 1, although 10 were
    // announced.
    CaptureRun run = Capture(cfg, 3, incomplete);
    ASSERT_EQ(run.result.code, 0);
    ASSERT_EQ(run.rows.size(), 4u);
    const std::string path = root.captures() + "Tconv16dat000.tif";
    if (incomplete) {
      EXPECT_FALSE(Exists(path));
      std::string listing;
      // The option -A lists names that start with a dot too, so a hidden leftover would show.
      vxtest::runCommand("ls -A '" + root.captures() + "'", &listing);
      EXPECT_EQ(listing, "");  // no temporary file left either
      continue;
    }
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + path + "' 2>&1", &info), 0) << info;
    EXPECT_NE(info.find("Image Width: 9 Image Length: 4"), std::string::npos) << info;
    std::string header;
    EXPECT_EQ(PilSamples(path, &header), RowSamples(run.rows));
    EXPECT_EQ(header, "9 4 1 16");
  }
}

// An image too large for a TIFF strip is captured headerless, with a note
// of its width and of the lines it got.
TEST(Tconv16Capture, LargeImagesAreCapturedRawWithANote) {
  ScopedTempRoot root;
  const PlistValue on = PlistValue::Integer(1);
  ScopedRawFile raw(&on);
  SyntheticSource::Config cfg;
  cfg.type = T(0);
  cfg.width = 65536;
  cfg.height = 12000;  // 12000 x 196608 input bytes planned, more than 2^31 - 2
  // Only 3 lines arrive, so the raw form is chosen by the planned height, not by the amount of
  // data written.
  cfg.deliver = 3;
  cfg.pattern.kind = vxtest::Pattern::Noise;
  CaptureRun run = Capture(cfg, 2);
  ASSERT_EQ(run.result.code, 0);
  ASSERT_EQ(run.rows.size(), 3u);
  const std::string rawPath = root.captures() + "Tconv16dat000.raw";
  EXPECT_EQ(run.captureName, rawPath);
  EXPECT_EQ(Mode(rawPath), 0600u);
  std::string expected;
  // The raw file holds the rows byte for byte as delivered, in host order, without the big-endian
  // form of the TIFF captures.
  for (const auto& r : run.rows) expected.append(r.begin(), r.end());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both contents, over a megabyte
  // each.
  EXPECT_TRUE(vxtest::readFile(rawPath) == expected);
  EXPECT_EQ(vxtest::readFile(root.captures() + "Tconv16dat000.txt"), "width: 65536 pixels\nlength: 3 pixels\n");
  EXPECT_EQ(Mode(root.captures() + "Tconv16dat000.txt"), 0600u);
  EXPECT_FALSE(Exists(root.captures() + "Tconv16dat000.tif"));
}

// A capture folder taken by a link is never used.
TEST(Tconv16Capture, CaptureFolderBehindALinkIsNotUsed) {
  ScopedTempRoot root;
  const PlistValue on = PlistValue::Integer(1);
  ScopedRawFile raw(&on);
  const std::string elsewhere = vxtest::makeTempDir("elsewhere");
  // The link is named without the trailing slash of captures(), because a name ending in one
  // cannot be created as a link.
  ASSERT_EQ(symlink(elsewhere.c_str(), (root.root() + "RawFiles").c_str()), 0);
  SyntheticSource::Config cfg;
  cfg.height = 2;
  CaptureRun run = Capture(cfg);
  ASSERT_EQ(run.result.code, 0);
  std::string listing;
  vxtest::runCommand("ls -A '" + elsewhere + "'", &listing);
  EXPECT_EQ(listing, "");
  // rfind with position 0 tests for a prefix: the capture moved to a folder beside the link whose
  // name starts with RawFiles-.
  EXPECT_EQ(run.captureName.rfind(root.root() + "RawFiles-", 0), 0u) << run.captureName;
  EXPECT_TRUE(Exists(run.captureName));
}
