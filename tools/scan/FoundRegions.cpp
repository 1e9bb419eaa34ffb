/*
 * Puts the regions found on a preview into words for the terminal and into JSON for a file.
 * Numeric codes become names first, and both forms use the same names, so a region reads alike in
 * each. Negative zone or orientation values mean "not known" and are left out. The JSON is built
 * whole in memory, then written to a staged file that the caller puts in place.
 */
#include "tools/scan/FoundRegions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/scan/OutputFiles.h"

namespace vxscan {

namespace {

// A number as JSON takes it: finite, with a fixed number of decimals.
std::string jsonNumber(double v, int decimals) {
  // JSON has no NaN or infinity, so these become 0.
  if (!std::isfinite(v)) v = 0;
  char text[64];
  // At two decimals -0.004 prints as "-0.00", made up only of the characters tested below, and is
  // printed again as "0.00"; "-0.05" has a 5 and keeps its sign.
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  // "-0.00" reads as a number, but 0 is what it means.
  if (std::strspn(text, "-0.") == std::strlen(text)) std::snprintf(text, sizeof text, "%.*f", decimals, 0.0);
  return text;
}

// A string of the type names: letters and spaces only, but quoted safely
// whatever it holds.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string ImageTypeName(long type) {
  switch (type) {
    case 0: return "colour";
    case 1: case 2: case 3: case 4: return "indexed colour";
    case 5: return "grey";
    case 6: case 7: return "black and white";
    default: return "type " + std::to_string(type);
  }
}

// Codes without a name keep their number, so 5 gives "zone 5".
std::string ZoneTypeName(long zone) {
  switch (zone) {
    case 0: return "page";
    case 1: return "text";
    case 2: return "photo";
    case 3: return "drawing";
    case 4: return "table";
    case 6: return "document";
    default: return "zone " + std::to_string(zone);
  }
}

// Only a print consults the zone: 6 gives "document", any other "photo". For the other media the
// zone is ignored.
std::string RegionKind(Media media, long zone) {
  switch (media) {
    case Media::Document: return "document";
    case Media::Slide: return "slide";
    case Media::Negative: return "frame";
    case Media::Print: break;
  }
  // The finder's region type of a document's box.
  constexpr long kDocumentBox = 6;
  return zone == kDocumentBox ? "document" : "photo";
}

// Once two kinds differ the word stays "region": a photo and a document give "2 regions", and an
// empty list gives "0 regions".
std::string FoundCount(const std::vector<FoundImage>& found) {
  std::string kind = found.empty() ? "region" : found.front().kind;
  for (const FoundImage& f : found)
    if (f.kind != kind) kind = "region";
  return std::to_string(found.size()) + " " + kind + (found.size() == 1 ? "" : "s");
}

// A negative zero skew compares equal to 0 and so prints without its minus sign. The file part
// appears only once `file` has been filled in.
std::string FoundImageLine(int number, const FoundImage& f) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %d: %.2f, %.2f in, %.2f x %.2f in, skew %.1f degrees", f.kind.c_str(), number,
                f.left, f.top, f.width, f.height, f.skew == 0 ? 0.0 : f.skew);
  std::string line = text;
  if (f.orientation >= 0) line += ", orientation " + std::to_string(f.orientation) + " degrees";
  line += ", " + ImageTypeName(f.type);
  if (f.zone >= 0) line += ", " + ZoneTypeName(f.zone) + " zone";
  if (!f.file.empty())
    line += " -> " + f.file + " (" + std::to_string(f.pixelsWide) + " x " + std::to_string(f.pixelsHigh) + " pixels)";
  return line;
}

std::string RegionsJson(const std::vector<FoundImage>& found) {
  std::string out = "[";
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FoundImage& f = found[i];
    // The separator goes before each object, so no comma trails the last one, which JSON would not
    // allow. An empty list comes out as "[]" and a newline.
    out += i ? ",\n  " : "\n  ";
    out += "{\"type\": " + jsonString(ImageTypeName(f.type));
    if (f.zone >= 0) out += ", \"zone\": " + jsonString(ZoneTypeName(f.zone));
    out += ", \"skew\": " + jsonNumber(f.skew, 3);
    if (f.orientation >= 0) out += ", \"orientation\": " + std::to_string(f.orientation);
    out += ", \"corners\": [";
    for (int k = 0; k < 4; ++k)
      out += std::string(k ? ", " : "") + "[" + jsonNumber(f.corners[k][0], 2) + ", " + jsonNumber(f.corners[k][1], 2) +
             "]";
    out += "]}";
  }
  return out + (found.empty() ? "]\n" : "\n]\n");
}

// On success the text is only in the staged file; `path` itself is not written here. `staged`
// belongs to the caller and has to outlive the publishing step.
bool StageRegionsFile(const std::string& path, const std::vector<FoundImage>& found, StagedFile* staged,
                      std::string* error) {
  if (!staged->create(path, ".json", error)) return false;
  const std::string text = RegionsJson(found);
  // Without O_CREAT the open relies on the file that create() has just made, and O_NOFOLLOW makes
  // it fail if a symbolic link stands at that name.
  const int fd = ::open(staged->path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return *error = "cannot write --regions " + path + ": " + std::strerror(errno), false;
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from `done`; one interrupted by
    // a signal before taking anything is tried again.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Kept before close, which can change errno. A short write is reported with this value, a failed
  // close with its own; close counts because some file systems report a write error only then.
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (done != text.size() || !closed)
    return *error = "cannot write --regions " + path + ": " + std::strerror(done != text.size() ? saved : errno), false;
  return true;
}

}  // namespace vxscan
