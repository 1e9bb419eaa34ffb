// The photos the preview finds: varnix-scan lists each and scans it into a
// numbered file beside the output, writes what was found as JSON with
// --regions, chooses the media with --media, and scans the whole bed when
// nothing is found; -a still scans one area into one file. The files are
// judged by tiffinfo and ImageMagick, the JSON by python3.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Dravik/toolkit/Tonemap.h"
#include "tests/Dravik/fixtures/LetterDocuments.h"
#include "tests/support/TestEnv.h"
#include "tools/scan/SampleImage.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs varnix-scan on the built sample bed (unless `args` name another
// input) with `args`, in `dir`.
// --device names a scanner only while it is connected; the simulated one is
// listed as connected through the attached-devices variable.
constexpr const char* kAttached = "VARNIX_ATTACHED_PIDS=0x2505 ";

Outcome scan(const std::string& dir, const std::string& args, const std::string& environment = "") {
  Outcome r;
  const std::string err = dir + "stderr.txt";
  r.status = vxtest::runCommand("cd '" + dir + "' && " + environment + "timeout 120 " VX_SCAN_PROGRAM " -q " + args +
                                    " 2>'" + err + "'",
                                &r.out);
  r.err = vxtest::readFile(err);
  return r;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool haveTools() {
  return vxtest::runCommand("command -v tiffinfo identify convert python3 > /dev/null 2>&1") == 0;
}

// The painted photos at `dpi` (pixels): the unturned size, the centre and
// the turn.
struct Painted {
  double cx, cy, w, h, degrees;
};
std::vector<Painted> painted(double dpi) {
  std::vector<Painted> out;
  for (const vxscan::SamplePhoto& p : vxscan::SamplePhotos())
    out.push_back({p.cx * dpi, p.cy * dpi, p.width * dpi, p.height * dpi, p.degrees});
  return out;
}

TEST(ScanPhotos, EachPhotoIsListedAndScannedIntoItsNumberedFile) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("photos");
  const Outcome r = scan(dir, "-o scan.tif --regions found.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Painted> photos = painted(150);  // the sample's own resolution
  EXPECT_EQ(count(r.out, "\nphoto ") + (r.out.starts_with("photo ") ? 1 : 0), 3) << r.out;
  EXPECT_NE(r.out.find("-> 3 photos beside scan.tif: 8-bit RGB, 150 dpi, TIFF"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skew -7.0 degrees, colour -> scan-"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir + "scan.tif"));
  EXPECT_FALSE(exists(dir + "scan-4.tif"));
  // Each file is a TIFF of one painted photo, at its size within 0.05 inch.
  std::vector<int> matched(photos.size(), 0);
  for (int n = 1; n <= 3; ++n) {
    const std::string file = dir + "scan-" + std::to_string(n) + ".tif";
    SCOPED_TRACE(file);
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + file + "' 2>&1", &info), 0) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    std::string size;
    ASSERT_EQ(vxtest::runCommand("identify -format '%w %h' '" + file + "'", &size), 0);
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2) << size;
    EXPECT_NE(r.out.find("scan-" + std::to_string(n) + ".tif (" + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels)"),
              std::string::npos)
        << r.out;
    for (std::size_t k = 0; k < photos.size(); ++k)
      if (std::fabs(w - photos[k].w) <= 7.5 && std::fabs(h - photos[k].h) <= 7.5) ++matched[k];
  }
  // The two photos of the same size share their matches.
  EXPECT_EQ(matched[0], 1);
  EXPECT_EQ(matched[1], 2);
  EXPECT_EQ(matched[2], 2);

  // The JSON: a valid document, an array of three objects of a type, a skew
  // and four corners around the image, in the preview PNG's pixels; the
  // turned photo within 0.5 degree of its turn, its top edge along it.
  const std::string json = dir + "found.json";
  EXPECT_EQ(vxtest::runCommand("python3 -m json.tool '" + json + "' > /dev/null"), 0) << vxtest::readFile(json);
  std::string judged;
  const std::string script =
      "import json, math, sys\n"
      "found = json.load(open(sys.argv[1]))\n"
      "assert isinstance(found, list) and len(found) == 3, found\n"
      "painted = [tuple(map(float, p.split(','))) for p in sys.argv[2:]]\n"
      "hits = 0\n"
      "for f in found:\n"
      "    assert set(f) == {'type', 'skew', 'corners'}, f\n"
      "    assert f['type'] == 'colour', f\n"
      "    c = f['corners']\n"
      "    assert len(c) == 4 and all(len(p) == 2 for p in c), c\n"
      "    cx = sum(p[0] for p in c) / 4; cy = sum(p[1] for p in c) / 4\n"
      "    top = math.degrees(math.atan2(c[1][1] - c[0][1], c[1][0] - c[0][0]))\n"
      "    side = math.degrees(math.atan2(c[2][1] - c[1][1], c[2][0] - c[1][0]))\n"
      "    assert abs(top - f['skew']) < 0.05 and abs(side - f['skew'] - 90) < 0.05, (f, top, side)\n"
      "    for (px, py, w, h, d) in painted:\n"
      "        if abs(cx - px) <= 2 and abs(cy - py) <= 2:\n"
      "            assert abs(f['skew'] - d) <= 0.5, (f, d)\n"
      "            assert abs(math.dist(c[0], c[1]) - w) <= 2 and abs(math.dist(c[1], c[2]) - h) <= 2, (f, w, h)\n"
      "            hits += 1\n"
      "assert hits == 3, hits\n"
      "print('ok')\n";
  vxtest::writeFile(dir + "judge.py", script);
  // The preview shows the whole letter bed.
  std::string previewSize;
  ASSERT_EQ(vxtest::runCommand("identify -format '%w' '" + dir + "scan.preview.png'", &previewSize), 0);
  const double previewDpi = std::atof(previewSize.c_str()) / vxscan::kSampleBedWidth;
  ASSERT_GT(previewDpi, 10);
  std::string photosArgs;
  for (const Painted& p : painted(previewDpi))
    photosArgs += " " + std::to_string(p.cx) + "," + std::to_string(p.cy) + "," + std::to_string(p.w) + "," +
                  std::to_string(p.h) + "," + std::to_string(p.degrees);
  EXPECT_EQ(vxtest::runCommand("python3 '" + dir + "judge.py' '" + json + "'" + photosArgs + " 2>&1", &judged), 0)
      << judged << vxtest::readFile(json);
}

TEST(ScanPhotos, AnAreaByHandIsStillOneFile) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("photoarea");
  const Outcome r = scan(dir, "-a 0.5,0.5,2,2 -o area.tif --regions found.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("photo "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-> area.tif: 300 x 300 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(vxtest::runCommand("tiffinfo '" + dir + "area.tif' 2>&1 | grep -q 'Image Width: 300 Image Length: 300'"),
            0);
  EXPECT_FALSE(exists(dir + "area-1.tif"));
  // What the preview found is listed all the same.
  EXPECT_EQ(vxtest::runCommand("python3 -c \"import json, sys; assert len(json.load(open(sys.argv[1]))) == 3\" '" +
                               dir + "found.json'"),
            0);
  const Outcome both = scan(dir, "-a 0.5,0.5,2,2 --whole-bed -o both.tif");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("give one"), std::string::npos) << both.err;
}

TEST(ScanPhotos, NothingFoundScansTheWholeBed) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("nophotos");
  ASSERT_EQ(vxtest::runCommand("convert -size 425x550 'xc:rgb(235,235,235)' -units PixelsPerInch -density 50 "
                               "-type truecolor 'BMP3:" + dir + "lid.bmp'"),
            0);
  const Outcome r = scan(dir, "-i lid.bmp -o bed.tif --regions found.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("no photos found on the preview; scanned the whole bed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lid.bmp -> bed.tif: 425 x 550 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(vxtest::runCommand("tiffinfo '" + dir + "bed.tif' 2>&1 | grep -q 'Image Width: 425 Image Length: 550'"),
            0);
  EXPECT_FALSE(exists(dir + "bed-1.tif"));
  EXPECT_EQ(vxtest::runCommand("python3 -m json.tool '" + dir + "found.json' > /dev/null"), 0);
}

TEST(ScanPhotos, MediaChoices) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("media");
  // Prints: the three photos. A document: its zones as the analysis gives
  // them (the page as one). Film needs an adapter the pseudo device lacks.
  struct Case {
    const char* media;
    int status;
    int files;         // numbered files written
    const char* says;  // a part of what is printed (standard output, else the error)
  } cases[] = {{"print", 0, 3, "-> 3 photos beside"},
               {"document", 0, 1, "-> 1 document beside"},
               {"slide", 1, 0, "--media slide needs a transparency adapter for slides"},
               {"negative", 1, 0, "--media negative needs a transparency adapter for negatives"},
               {"film", 2, 0, "unknown media \"film\" (print, document, slide or negative)"},
               {"", 2, 0, "unknown media \"\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    const std::string name = std::string("m-") + (*c.media ? c.media : "empty");
    const Outcome r = scan(dir, std::string("--media '") + c.media + "' -o " + name + ".tif --regions " + name +
                                    ".json");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
    if (c.status != 0) {
      EXPECT_EQ(count(r.err, "\n"), 1) << r.err;
      EXPECT_FALSE(exists(dir + name + ".json"));
      EXPECT_FALSE(exists(dir + name + ".preview.png"));
    } else {
      const std::string listed = vxtest::readFile(dir + name + ".json");
      EXPECT_EQ(count(listed, "\"corners\""), c.files) << listed;
      // A document's regions carry the kind of zone the analysis saw
      // (the page as one here); photos carry none.
      const bool document = std::string(c.media) == "document";
      EXPECT_EQ(count(listed, "\"zone\": \"document\"") + count(listed, "\"zone\": \"page\""), document ? 1 : 0)
          << listed;
      EXPECT_EQ(count(listed, "\"zone\""), document ? 1 : 0) << listed;
      if (document) {
        EXPECT_NE(r.out.find(" zone -> " + name + "-1.tif"), std::string::npos) << r.out;
      }
    }
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(exists(dir + name + "-" + std::to_string(n) + ".tif"), n <= c.files) << n;
  }
}

// The simulated scanner's default description has a transparency adapter
// whose profile says it takes negatives, and the adapter shows its own
// pictures: four mounted slides, a strip of five negatives. Each listed
// region lies on a picture drawn (the slides' windows; the negatives' frames,
// 0.08 inch apart, none taking in the film base between them). Without the
// profile the adapter takes slides only, and --media negative says so.
TEST(ScanPhotos, TheSimulatedAdapterTakesSlidesAndNegatives) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("adapter");
  struct Box {
    double x, y, w, h;  // inches
  };
  struct Case {
    const char* media;
    const char* called;  // what the summary calls each region, and each line
    std::vector<Box> drawn;
  } cases[] = {
      {"slide", "slide", {{0.46, 1.04, 1.38, 0.92}, {2.89, 0.81, 0.92, 1.38}, {0.69, 3.31, 0.92, 1.38},
                          {2.66, 3.54, 1.38, 0.92}}},
      {"negative", "frame", {{1.6, 0.5, 0.94, 1.42}, {1.6, 2.0, 0.94, 1.42}, {1.6, 3.5, 0.94, 1.42},
                             {1.6, 5.0, 0.94, 1.42}, {1.6, 6.5, 0.94, 1.42}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    const std::string name = std::string("film-") + c.media;
    const Outcome r = scan(dir, std::string("--device 2505 --media ") + c.media + " -o " + name + ".tif", kAttached);
    ASSERT_EQ(r.status, 0) << r.err;
    const int frames = static_cast<int>(c.drawn.size());
    EXPECT_NE(r.out.find("-> " + std::to_string(frames) + " " + c.called + "s beside"), std::string::npos) << r.out;
    for (int n = 1; n <= frames + 1; ++n)
      EXPECT_EQ(exists(dir + name + "-" + std::to_string(n) + ".tif"), n <= frames) << n;
    for (int n = 1; n <= frames; ++n) {
      SCOPED_TRACE(n);
      const std::string head = std::string(c.called) + " " + std::to_string(n) + ": ";
      const std::size_t at = r.out.find(head);
      ASSERT_NE(at, std::string::npos) << r.out;
      Box f{};
      ASSERT_EQ(std::sscanf(r.out.c_str() + at + head.size(), "%lf, %lf in, %lf x %lf in", &f.x, &f.y, &f.w, &f.h), 4);
      const Box& d = c.drawn[static_cast<std::size_t>(n - 1)];
      EXPECT_NEAR(f.x, d.x, 0.025);
      EXPECT_NEAR(f.y, d.y, 0.025);
      EXPECT_NEAR(f.x + f.w, d.x + d.w, 0.025);
      EXPECT_NEAR(f.y + f.h, d.y + d.h, 0.025);
    }
  }
  const std::string resources = std::string(VX_SCAN_BUNDLE_ROOT) + "/ZQSimScanner.bundle/Contents/Resources/";
  ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"import plistlib\n"
                               "d = plistlib.load(open('" + resources + "Simulation.plist', 'rb'))\n"
                               "del d['SPF']\n"
                               "plistlib.dump(d, open('" + dir + "noprofile.plist', 'wb'))\""),
            0);
  setenv("VARNIX_SIM_DESCRIPTION", (dir + "noprofile.plist").c_str(), 1);
  const Outcome r = scan(dir, "--device 2505 --media negative -o none.tif", kAttached);
  unsetenv("VARNIX_SIM_DESCRIPTION");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "varnix-scan: --media negative needs a transparency adapter that takes negatives; the adapter of ZQ Lumora "
            "Simulated Scanner takes slides only\n");
  EXPECT_FALSE(exists(dir + "none-1.tif"));
}

TEST(ScanPhotos, TheRegionsFileIsWrittenSafely) {
  const std::string dir = vxtest::makeTempDir("regionsfile");
  // A link planted where the list goes is refused: neither replaced nor
  // followed.
  vxtest::writeFile(dir + "precious.txt", "keep me");
  ASSERT_EQ(symlink((dir + "precious.txt").c_str(), (dir + "found.json").c_str()), 0);
  Outcome r = scan(dir, "-o scan.tif --regions found.json");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("--regions found.json: it is a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(vxtest::readFile(dir + "precious.txt"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat((dir + "found.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(exists(dir + "scan-1.tif"));
  ASSERT_EQ(unlink((dir + "found.json").c_str()), 0);
  r = scan(dir, "-o scan.tif --regions found.json");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(lstat((dir + "found.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(vxtest::readFile(dir + "found.json").starts_with("[\n  {\"type\": "));
  // Names that cannot be the list: usage errors or clear failures, nothing written.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {{"-o out.tif --regions out.tif", 2, "are the same file"},
               {"-o out.tif --regions out.preview.png", 2, "are the same file"},
               {"-o out.tif --regions ''", 2, "the regions file name (--regions) is empty"},
               {"-o out.tif --regions sub/", 2, "names a folder"},
               {"-o out.tif --regions missing/found.json", 1, "cannot create"},
               {"--direct -o out.tif --regions found2.json", 2, "--direct makes no preview"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    r = scan(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir + "out.tif"));
    EXPECT_FALSE(exists(dir + "out-1.tif"));
    EXPECT_FALSE(exists(dir + "found2.json"));
  }
}

// A painted letter page scanned as a document, upright and turned a
// quarter: the page's content is one document zone, listed as a document
// and scanned as one region a little larger than the painted content, not
// the whole bed; the line and the JSON give the orientation the finder
// decided for the page (90 degrees when its text runs down the bed).
TEST(ScanPhotos, ADocumentPageIsOneDocumentZoneWithItsOrientation) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo, ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("document");
  const int dpi = 150;
  // Painted as the brightened preview looks, then taken back to the raw
  // scan the finder brightens.
  dravik_test::LetterDocument page = dravik_test::LetterDocument::DocumentPage(dpi);
  const int w = page.bed.Width(), h = page.bed.Height();
  CTonemap brightening;
  brightening.MakeManualTonemap(2.2, w);
  page.bed.Unbrighten(brightening.Table());
  const std::vector<unsigned char>& rgb = page.bed.Pixels();
  vxtest::writeFile(dir + "page.ppm", "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
                                          std::string(rgb.begin(), rgb.end()));
  for (const int turn : {0, 90}) {
    SCOPED_TRACE(turn);
    const std::string name = "doc" + std::to_string(turn);
    // ImageMagick turns clockwise: (x, y) goes to (h - y, x).
    ASSERT_EQ(vxtest::runCommand("convert '" + dir + "page.ppm' -rotate " + std::to_string(turn) +
                                 " -units PixelsPerInch -density " + std::to_string(dpi) + " -type truecolor 'BMP3:" +
                                 dir + name + ".bmp'"),
              0);
    const Outcome r = scan(dir, "-i " + name + ".bmp --media document -o " + name + ".tif --regions " + name + ".json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-> 1 document beside " + name + ".tif"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("photo"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" degrees, orientation " + std::to_string(turn) + " degrees, colour, document zone -> " +
                         name + "-1.tif"),
              std::string::npos)
        << r.out;
    const std::string listed = vxtest::readFile(dir + name + ".json");
    EXPECT_EQ(count(listed, "\"zone\": \"document\""), 1) << listed;
    EXPECT_EQ(count(listed, "\"zone\""), 1) << listed;
    EXPECT_EQ(count(listed, "\"orientation\": " + std::to_string(turn) + ","), 1) << listed;
    EXPECT_TRUE(exists(dir + name + "-1.tif"));
    EXPECT_FALSE(exists(dir + name + "-2.tif"));

    // The zone is the painted content with a margin of 0.08 inch (inches).
    const std::size_t line = r.out.find("document 1: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    double left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + line, "document 1: %lf, %lf in, %lf x %lf in", &left, &top, &width, &height),
              4)
        << r.out;
    double cl = 1e9, ct = 1e9, cr = 0, cb = 0;
    for (const dravik_test::PaintedElement& e : page.elements) {
      const double el = turn ? h - e.bottom : e.left, er = turn ? h - e.top : e.right;
      const double et = turn ? e.left : e.top, eb = turn ? e.right : e.bottom;
      cl = std::min(cl, el / dpi - 0.08), ct = std::min(ct, et / dpi - 0.08);
      cr = std::max(cr, er / dpi + 0.08), cb = std::max(cb, eb / dpi + 0.08);
    }
    const double iw = std::min(left + width, cr) - std::max(left, cl);
    const double ih = std::min(top + height, cb) - std::max(top, ct);
    const double both = std::max(iw, 0.0) * std::max(ih, 0.0);
    EXPECT_GE(both / (width * height + (cr - cl) * (cb - ct) - both), 0.85)
        << r.out << "content " << cl << "," << ct << " - " << cr << "," << cb;
  }
}

}  // namespace
