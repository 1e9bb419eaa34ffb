/*
 * Turns the command line into a ScanOptions and derives from it the names and areas a job works
 * with. ParseScanOptions stores or refuses each option as getopt_long hands it over, then checks
 * the options against each other once all are known, because they may come in any order. A refusal
 * returns false with a sentence in `error`. The functions after it answer questions about the
 * settled options: whether photos are looked for, what the numbered files and the preview are
 * called, and which bed steps an area covers. File names are split at the same dot throughout.
 */
#include "tools/scan/ScanOptions.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vxscan {

namespace {

// Numbers on the command line are written one way: decimal digits, for a
// fraction a point and more digits, nothing else (no sign, exponent or white
// space on either side). The text up to `end` is such a number; its value is
// the nearest double (strtod), or +inf past the range.
bool scanNumber(const char* s, bool fraction, double* out, const char** end) {
  const char* p = s;
  // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while "."
  // alone is not.
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) ++digits;
  if (fraction && *p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) ++digits;
  *end = p;
  // The conversion below works on a copy cut at `end`, so strtod can't read on into an exponent or
  // a hexadecimal form: "1e3" gives 1 with `end` at the "e".
  if (digits == 0) return false;
  *out = std::strtod(std::string(s, p).c_str(), nullptr);
  return true;
}

// Whole numbers only, from `lo` to `hi` inclusive; `out` is left alone on failure. The range is
// tested while the value is still a double, so a huge number or infinity is refused before the
// cast to int. "300dpi" fails because text follows the digits.
bool parseInt(const char* s, int lo, int hi, int* out) {
  if (!s) return false;
  const char* end = nullptr;
  double v = 0;
  if (!scanNumber(s, false, &v, &end) || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Reads exactly four numbers with single commas between them, such as "0,0,8.5,11". A failure may
// leave the first entries of `out` already overwritten.
bool parseArea(const char* s, double out[4]) {
  for (int i = 0; i < 4; ++i) {
    const char* end = nullptr;
    double v = 0;
    // The limit of 1000 inches also stops the infinity that scanNumber gives for a number past the
    // range.
    if (!scanNumber(s, true, &v, &end) || v > 1000.0) return false;
    out[i] = v;
    if (i < 3) {
      if (*end != ',') return false;
      s = end + 1;
    } else if (*end) {
      return false;
    }
  }
  // Left and top may be zero, width and height may not. None can be negative, as scanNumber takes
  // no sign.
  return out[2] > 0 && out[3] > 0;
}

// The extension of the file name's last component, in lower case ("" for
// none; a leading dot names a hidden file, not an extension).
std::string extensionOf(const std::string& path) {
  // Only a dot after the first character of the last component counts: "a.b/scan" and ".tif" both
  // give "", and so does "scan." with nothing after its dot.
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// What an extension says the file holds: "tiff", "bmp", "png", another
// image format's name in upper case, or "" when it names no image format.
std::string kindOfExtension(const std::string& ext) {
  // The lower-case results are the words settleFormat and the preview check compare with; the
  // upper-case ones serve as names in messages.
  if (ext == "tif" || ext == "tiff") return "tiff";
  if (ext == "bmp" || ext == "dib") return "bmp";
  if (ext == "png") return "png";
  static const char* const kOthers[] = {"jpg", "jpeg", "gif", "webp", "pdf", "pnm", "ppm", "pgm", "pbm", "jp2",
                                        "heic", "heif", "avif", "ico", "svg", "psd", "eps", "ps", "exr", "tga"};
  for (const char* other : kOthers)
    if (ext == other) {
      std::string upper = ext;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }
  return "";
}

// Gives the word that -f takes, so that a message repeats the option in a form the user can type.
const char* formatName(OutputFormat f) {
  return f == OutputFormat::Bmp ? "bmp" : f == OutputFormat::TiffLzw ? "tiff-lzw" : "tiff";
}

// The format follows the output name's extension; a format given that the
// name contradicts, or a name of a format not written, is refused.
bool settleFormat(ScanOptions* o, std::string* error) {
  const std::string ext = extensionOf(o->output);
  const std::string kind = kindOfExtension(ext);
  // A name without a known image extension, "-" among them, leaves the format as it stands.
  if (kind.empty()) return true;
  if (kind != "tiff" && kind != "bmp")
    return *error = "-o " + o->output + ": varnix-scan writes TIFF or BMP files, not " +
                    (kind == "png" ? std::string("PNG") : kind) + "; name the output .tif or .bmp",
           false;
  const bool bmp = kind == "bmp";
  // The name alone picks plain TIFF or BMP; LZW compression has to be asked for with -f.
  if (!o->formatGiven) {
    o->format = bmp ? OutputFormat::Bmp : OutputFormat::Tiff;
    return true;
  }
  // Only the file type is compared, so tiff-lzw agrees with "scan.tif", while -f tiff with
  // "scan.bmp" is refused.
  if (bmp != (o->format == OutputFormat::Bmp))
    return *error = std::string("-f ") + formatName(o->format) + " does not match -o " + o->output +
                    " (a ." + ext + " file)",
           false;
  return true;
}

}  // namespace

// One literal joined from adjacent strings. The limits in it repeat those that ParseScanOptions
// tests, such as 12 to 4800 dpi, so the two have to change together.
const char* ScanUsage() {
  return "usage: varnix-scan [options]\n"
         "Scans an image through the bitmap pseudo device into an image file: the scan-control\n"
         "object previews the bed (written as a PNG) and runs the final scan of the area.\n"
         "\n"
         "  -i, --input FILE.bmp     the image the pseudo device serves (default: $VARNIX_BMP_FILE,\n"
         "                           else the sample bed)\n"
         "  -o, --output FILE        the image file to write (default: scan.tif)\n"
         "  -f, --format FORMAT      tiff, tiff-lzw or bmp (default: from the output name, .bmp or\n"
         "                           .tif, else tiff; a name of another format is refused)\n"
         "  -d, --depth 8|16         bits per sample of the output (default 8; bmp takes 8)\n"
         "  -r, --resolution DPI     scan resolution, 12 to 4800 (default: the device's own)\n"
         "  -a, --area L,T,W,H       scan area in inches from the top left of the bed, into the\n"
         "                           output (the part on the bed, said on standard error when\n"
         "                           it runs off); without it (or --whole-bed) each photo the preview\n"
         "                           shows is found and scanned into a numbered file beside the\n"
         "                           output (scan-1.tif, scan-2.tif ...), the whole bed into the\n"
         "                           output when none is found\n"
         "      --whole-bed          the whole bed into the output, no photos looked for\n"
         "      --media MEDIA        print, document, slide or negative: the engine's media pipe\n"
         "                           and the finder's path (default print; slide and negative\n"
         "                           need a transparency adapter)\n"
         "      --regions FILE.json  also write what the preview showed: a JSON array, one object\n"
         "                           an image: {\"type\": NAME, \"skew\": degrees, \"corners\": four\n"
         "                           [x, y] in the preview's pixels from the top left, clockwise}\n"
         "  -q, --quiet              no progress bar\n"
         "      --preview FILE.png   where the preview goes (default: the output name with\n"
         "                           its extension replaced by .preview.png)\n"
         "      --direct             no engine: stream the pixels the device serves straight into\n"
         "                           the file (no preview): exact at the image's own resolution;\n"
         "                           -r below it (down to 50 dpi) has the device pick the nearest\n"
         "                           pixels, unfiltered; never above it\n"
         "  -m, --mode MODE          color, gray or lineart (default color)\n"
         "  -L, --list-devices       list the installed scanners (ID, model, connected) and stop\n"
         "      --device ID          scan with the scanner -L lists as ID (default: the pseudo\n"
         "                           device, ffff; -i and --direct need it)\n"
         "      --make-sample FILE   write the sample bed (three photos on a letter bed, one turned)\n"
         "                           as a BMP and stop\n"
         "  -V, --version            print the framework library's version and stop\n"
         "  -h, --help               this text\n"
         "\n"
         "Numbers are plain decimals (digits, and for -a a point): no sign, exponent or spaces.\n"
         "\n"
         "With -o - the image goes to standard output (TIFF unless -f bmp; never to a terminal),\n"
         "and the summary, the preview's name and the progress to standard error; no preview\n"
         "is written unless --preview names one, and one image is scanned: the area, else the\n"
         "whole bed (no photos are looked for).\n"
         "\n"
         "Exit status: 0 the scan (or listing) succeeded; 1 it failed (a message says why;\n"
         "nothing partial is left behind); 2 a usage error (bad or conflicting options, an\n"
         "unknown device); 128 + N the scan was cancelled by signal N (SIGINT, SIGTERM,\n"
         "SIGHUP, SIGXFSZ, or SIGPIPE when the reader of -o - goes away).\n";
}

// Fills `o` in place: options that aren't given keep the values the caller passed in, and a later
// repeat of an option replaces the earlier one. After a refusal `o` may be partly filled. The
// refusals use the comma operator, which assigns the message and then returns false.
bool ParseScanOptions(int argc, char** argv, ScanOptions* o, std::string* error, bool* help) {
  // The capitals P, D, S, E, M, W and G are only internal codes for long options. They are absent
  // from the short option string below, so "-P" is an unknown option.
  static const option kOptions[] = {{"input", required_argument, nullptr, 'i'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"format", required_argument, nullptr, 'f'},
                                    {"depth", required_argument, nullptr, 'd'},
                                    {"resolution", required_argument, nullptr, 'r'},
                                    {"area", required_argument, nullptr, 'a'},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"preview", required_argument, nullptr, 'P'},
                                    {"direct", no_argument, nullptr, 'D'},
                                    {"make-sample", required_argument, nullptr, 'S'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"mode", required_argument, nullptr, 'm'},
                                    {"list-devices", no_argument, nullptr, 'L'},
                                    {"device", required_argument, nullptr, 'E'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {"media", required_argument, nullptr, 'M'},
                                    {"whole-bed", no_argument, nullptr, 'W'},
                                    {"regions", required_argument, nullptr, 'G'},
                                    {nullptr, 0, nullptr, 0}};
  *help = false;
  // getopt keeps its position in globals; the reset lets a second call in one process start from
  // the first argument. With opterr at 0 it prints nothing itself, and the messages come from
  // here.
  optind = 1;
  opterr = 0;
  int c;
  // The leading colon makes a missing value come back as ':' instead of '?', which gives it a
  // message of its own.
  while ((c = getopt_long(argc, argv, ":i:o:f:d:r:a:qhm:LV", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'i':
        if (!*optarg) return *error = "the input file name (-i, --input) is empty", false;
        o->input = optarg;
        break;
      case 'o':
        if (!*optarg) return *error = "the output file name (-o, --output) is empty", false;
        o->output = optarg;
        break;
      case 'f':
        o->formatGiven = true;
        if (!std::strcmp(optarg, "tiff") || !std::strcmp(optarg, "tif")) o->format = OutputFormat::Tiff;
        else if (!std::strcmp(optarg, "tiff-lzw") || !std::strcmp(optarg, "lzw")) o->format = OutputFormat::TiffLzw;
        else if (!std::strcmp(optarg, "bmp")) o->format = OutputFormat::Bmp;
        else return *error = std::string("unknown format \"") + optarg + "\" (tiff, tiff-lzw or bmp)", false;
        break;
      case 'd':
        // The range lets 9 to 15 through, hence the second test for exactly 8 or 16.
        if (!parseInt(optarg, 8, 16, &o->depth) || (o->depth != 8 && o->depth != 16))
          return *error = std::string("depth must be 8 or 16, not \"") + optarg + "\"", false;
        break;
      case 'r':
        // Below 12 dpi the engine's scaler refuses to work.
        if (!parseInt(optarg, 12, 4800, &o->resolution))
          return *error = std::string("resolution must be a number of dpi from 12 to 4800, not \"") + optarg + "\"",
                 false;
        break;
      case 'a':
        if (!parseArea(optarg, o->area))
          return *error = std::string("area must be LEFT,TOP,WIDTH,HEIGHT in inches, not \"") + optarg + "\"", false;
        // A positive size can still round to no step at all: 0.001 inch is 0.3 of a step and is
        // refused, 0.002 inch is 0.6 and becomes one step.
        if (AreaSteps(o->area[2]) < 1 || AreaSteps(o->area[3]) < 1)
          return *error = std::string("-a ") + optarg + ": the area is too small to scan: its " +
                          (AreaSteps(o->area[2]) < 1 ? "width" : "height") +
                          " is under 1/600 inch and rounds to none of the bed's 1/300 inch steps",
                 false;
        o->areaGiven = true;
        break;
      case 'q': o->quiet = true; break;
      case 'P':
        if (!*optarg) return *error = "the preview file name is empty", false;
        o->preview = optarg;
        break;
      case 'D': o->direct = true; break;
      case 'S':
        if (!*optarg) return *error = "the sample file name (--make-sample) is empty", false;
        o->makeSample = optarg;
        break;
      case 'm':
        if (!std::strcmp(optarg, "color") || !std::strcmp(optarg, "colour")) o->mode = ScanMode::Color;
        else if (!std::strcmp(optarg, "gray") || !std::strcmp(optarg, "grey")) o->mode = ScanMode::Gray;
        else if (!std::strcmp(optarg, "lineart")) o->mode = ScanMode::Lineart;
        else return *error = std::string("unknown mode \"") + optarg + "\" (color, gray or lineart)", false;
        break;
      case 'L': o->listDevices = true; break;
      case 'E':
        if (!*optarg) return *error = "the device id (--device) is empty", false;
        o->device = optarg;
        break;
      case 'V': o->version = true; break;
      case 'M': {
        bool known = false;
        // Matching against MediaName keeps the accepted words and the printed ones the same. A new
        // medium needs an entry in this list as well as in that switch.
        for (Media m : {Media::Print, Media::Document, Media::Slide, Media::Negative})
          if (!std::strcmp(optarg, MediaName(m))) {
            o->media = m;
            known = true;
          }
        if (!known)
          return *error = std::string("unknown media \"") + optarg + "\" (print, document, slide or negative)", false;
        break;
      }
      case 'W': o->wholeBed = true; break;
      case 'G':
        if (!*optarg) return *error = "the regions file name (--regions) is empty", false;
        o->regions = optarg;
        break;
      // Ends the parse at once: options after it aren't looked at and the checks between options
      // don't run, but a bad option before it has already been refused.
      case 'h': *help = true; return true;
      case ':': return *error = std::string("option ") + argv[optind - 1] + " needs a value", false;
      default: return *error = std::string("unknown option ") + argv[optind - 1], false;
    }
  }
  // getopt_long has stopped at the first argument that is neither an option nor an option's value;
  // the command takes none of these.
  if (optind < argc) return *error = std::string("unexpected argument \"") + argv[optind] + "\"", false;
  // These two requests write no image, so the checks of the output and of the options against each
  // other don't apply.
  if (o->version || o->listDevices) return true;
  // Has to precede the look at the last character below, since back() needs a string that isn't
  // empty.
  if (o->output.empty()) return *error = "the output file name is empty", false;
  o->toStdout = o->output == "-";
  if (o->toStdout && !o->formatGiven) o->format = OutputFormat::Tiff;
  if (o->output.back() == '/') return *error = "-o " + o->output + " names a folder; give a file name", false;
  if (!o->preview.empty() && o->preview.back() == '/')
    return *error = "--preview " + o->preview + " names a folder; give a file name", false;
  // Runs before the depth check, because the name may be what selects BMP: "-o a.bmp -d 16" is
  // refused only once the format is settled.
  if (!settleFormat(o, error)) return false;
  if (!o->preview.empty()) {
    const std::string kind = kindOfExtension(extensionOf(o->preview));
    // A preview name with no extension, or with one that names no image format, is accepted as it
    // is.
    if (!kind.empty() && kind != "png")
      return *error = "--preview " + o->preview + ": the preview is a PNG file; name it .png", false;
  }
  if (o->format == OutputFormat::Bmp && o->depth != 8) return *error = "a bitmap holds 8-bit samples only", false;
  if (o->mode == ScanMode::Lineart && o->depth != 8) return *error = "a line-art scan has one bit a pixel; drop -d", false;
  if (o->direct && o->mode != ScanMode::Color) return *error = "--direct copies the served colours; drop --mode", false;
  if (o->direct && !o->preview.empty()) return *error = "--direct makes no preview; drop --preview", false;
  if (o->direct && !o->regions.empty())
    return *error = "--direct makes no preview to find images on; drop --regions", false;
  if (o->direct && o->media != Media::Print)
    return *error = "--direct serves the pixels as they are; drop --media", false;
  if (o->wholeBed && o->areaGiven) return *error = "-a marks an area and --whole-bed the whole bed; give one", false;
  if (!o->regions.empty() && o->regions.back() == '/')
    return *error = "--regions " + o->regions + " names a folder; give a file name", false;
  // Compares the names as text only, as with "-o a --preview a". Two different names of one file
  // are found later by CheckScanFiles through SameFile.
  if (!o->direct && !o->toStdout && PreviewPath(*o) == o->output)
    return *error = "the preview and the output would be the same file", false;
  return true;
}

namespace {

// Where the extension of a file name begins, or its end when it has none
// (a leading dot names a hidden file, not an extension).
std::size_t stemEnd(const std::string& path) {
  // Follows the same rule as extensionOf but gives a position: 4 for "scan.tif", and the full
  // length for "a.b/scan", so that text inserted there lands at the end.
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && dot > name ? dot : path.size();
}

}  // namespace

// Print is the default branch, so a value without a case of its own is also called "print".
const char* MediaName(Media media) {
  switch (media) {
    case Media::Document: return "document";
    case Media::Slide: return "slide";
    case Media::Negative: return "negative";
    default: return "print";
  }
}

// True only when nothing has fixed what to scan and there are files to number: an area, the whole
// bed, standard output and a direct scan each rule it out. CheckScanFiles relies on it to test the
// first numbered name in advance.
bool FindsPhotos(const ScanOptions& o) { return !o.areaGiven && !o.wholeBed && !o.toStdout && !o.direct; }

// Puts the number before the extension: "out/scan.tif" with 2 gives "out/scan-2.tif", and "scan"
// with 1 gives "scan-1".
std::string NumberedPath(const std::string& output, int n) {
  const std::size_t stem = stemEnd(output);
  return output.substr(0, stem) + "-" + std::to_string(n) + output.substr(stem);
}

int EngineImageType(ScanMode mode) { return mode == ScanMode::Gray ? 5 : mode == ScanMode::Lineart ? 6 : 0; }

// Adding a half and truncating rounds to the nearest step only for values that aren't negative,
// which parseArea ensures for an area from the command line. At 300 steps an inch, 8.5 inches give
// 2550.
long long AreaSteps(double inches) { return static_cast<long long>(inches * kStepsPerInch + 0.5); }

// Without -a the result is the bed itself and the note stays empty. With it the area is cut to the
// bed: on a bed 2550 steps wide, "8,0,1,1" asks for 2400 to 2700 and gets 2400 to 2550, half an
// inch, with a note saying so.
BedSteps AreaOnBed(const ScanOptions& o, const BedSteps& bed, std::string* note) {
  if (note) note->clear();
  if (!o.areaGiven) return bed;
  // The origin and the size each to the nearest step: an area's pixels
  // depend on its size alone, wherever it lies.
  const long long left = AreaSteps(o.area[0]), top = AreaSteps(o.area[1]);
  // With a left and a width of 1.35 steps each, both round to 1 and the area is one step wide;
  // rounding the right edge of 2.7 to 3 would have made it two.
  const BedSteps asked{left, top, left + AreaSteps(o.area[2]), top + AreaSteps(o.area[3])};
  BedSteps on{std::max(asked.left, bed.left), std::max(asked.top, bed.top), std::min(asked.right, bed.right),
              std::min(asked.bottom, bed.bottom)};
  // An area wholly off the bed comes back empty or with its edges crossed, and without a note. The
  // caller has to test for that, as RunScan does before it scans.
  const bool outside = on.right <= on.left || on.bottom <= on.top;
  if (note && !outside &&
      (on.left != asked.left || on.top != asked.top || on.right != asked.right || on.bottom != asked.bottom)) {
    // Back from steps to inches, so that the note speaks in the unit -a was given in.
    auto in = [](long long v) { return static_cast<double>(v) / kStepsPerInch; };
    char text[320];
    // snprintf cuts the sentence to the buffer if very large numbers make it longer.
    std::snprintf(text, sizeof text,
                  "the scan area %.3f, %.3f in, %.3f x %.3f in runs off the %.3f x %.3f in bed; scanning the part "
                  "on it: %.3f, %.3f in, %.3f x %.3f in",
                  o.area[0], o.area[1], o.area[2], o.area[3], in(bed.right - bed.left), in(bed.bottom - bed.top),
                  in(on.left), in(on.top), in(on.right - on.left), in(on.bottom - on.top));
    *note = text;
  }
  return on;
}

// An empty result means no preview, which happens only when the image goes to standard output and
// --preview names none. Otherwise "scan.tif" gives "scan.preview.png".
std::string PreviewPath(const ScanOptions& o) {
  if (!o.preview.empty() || o.toStdout) return o.preview;
  return o.output.substr(0, stemEnd(o.output)) + ".preview.png";
}

}  // namespace vxscan
