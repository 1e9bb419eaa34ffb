#include "tools/scan/ScanOptions.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vxscan {

namespace {

bool parseInt(const char* s, int lo, int hi, int* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parseArea(const char* s, double out[4]) {
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (errno || end == s || !(v >= 0.0) || v > 1000.0) return false;
    out[i] = v;
    if (i < 3) {
      if (*end != ',') return false;
      s = end + 1;
    } else if (*end) {
      return false;
    }
  }
  return out[2] > 0 && out[3] > 0;
}

bool endsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

const char* ScanUsage() {
  return "usage: varnix-scan [options]\n"
         "Scans an image through the bitmap pseudo device into an image file: the scan-control\n"
         "object previews the bed (written as a PNG) and runs the final scan of the area.\n"
         "\n"
         "  -i, --input FILE.bmp     the image the pseudo device serves (default: the sample chart)\n"
         "  -o, --output FILE        the image file to write (default: scan.tif)\n"
         "  -f, --format FORMAT      tiff, tiff-lzw or bmp (default: from the output name, else tiff)\n"
         "  -d, --depth 8|16         bits per sample of the output (default 8; bmp takes 8)\n"
         "  -r, --resolution DPI     scan resolution (default: the device's own)\n"
         "  -a, --area L,T,W,H       scan area in inches from the top left of the bed\n"
         "  -q, --quiet              no progress bar\n"
         "      --preview FILE.png   where the preview goes (default: the output name with\n"
         "                           its extension replaced by .preview.png)\n"
         "      --direct             no engine: stream the served pixels straight into the file\n"
         "                           (exact; no preview)\n"
         "      --make-sample FILE   write the sample chart as a BMP and stop\n"
         "  -h, --help               this text\n";
}

bool ParseScanOptions(int argc, char** argv, ScanOptions* o, std::string* error, bool* help) {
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
                                    {nullptr, 0, nullptr, 0}};
  *help = false;
  optind = 1;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":i:o:f:d:r:a:qh", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'i': o->input = optarg; break;
      case 'o': o->output = optarg; break;
      case 'f':
        o->formatGiven = true;
        if (!std::strcmp(optarg, "tiff") || !std::strcmp(optarg, "tif")) o->format = OutputFormat::Tiff;
        else if (!std::strcmp(optarg, "tiff-lzw") || !std::strcmp(optarg, "lzw")) o->format = OutputFormat::TiffLzw;
        else if (!std::strcmp(optarg, "bmp")) o->format = OutputFormat::Bmp;
        else return *error = std::string("unknown format \"") + optarg + "\" (tiff, tiff-lzw or bmp)", false;
        break;
      case 'd':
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
        o->areaGiven = true;
        break;
      case 'q': o->quiet = true; break;
      case 'P':
        if (!*optarg) return *error = "the preview file name is empty", false;
        o->preview = optarg;
        break;
      case 'D': o->direct = true; break;
      case 'S': o->makeSample = optarg; break;
      case 'h': *help = true; return true;
      case ':': return *error = std::string("option ") + argv[optind - 1] + " needs a value", false;
      default: return *error = std::string("unknown option ") + argv[optind - 1], false;
    }
  }
  if (optind < argc) return *error = std::string("unexpected argument \"") + argv[optind] + "\"", false;
  if (o->output.empty()) return *error = "the output file name is empty", false;
  if (!o->formatGiven && endsWith(o->output, ".bmp")) o->format = OutputFormat::Bmp;
  if (o->format == OutputFormat::Bmp && o->depth != 8) return *error = "a bitmap holds 8-bit samples only", false;
  if (o->direct && !o->preview.empty()) return *error = "--direct makes no preview; drop --preview", false;
  if (!o->direct && PreviewPath(*o) == o->output)
    return *error = "the preview and the output would be the same file", false;
  return true;
}

std::string PreviewPath(const ScanOptions& o) {
  if (!o.preview.empty()) return o.preview;
  const std::size_t slash = o.output.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = o.output.rfind('.');
  // A leading dot names a hidden file, not an extension.
  const std::size_t stem = dot != std::string::npos && dot > name ? dot : o.output.size();
  return o.output.substr(0, stem) + ".preview.png";
}

}  // namespace vxscan
