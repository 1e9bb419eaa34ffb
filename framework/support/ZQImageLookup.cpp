/*
 * Finds a named image by trying the known extensions in turn and decoding the first regular file
 * that yields at least one image. A candidate that is missing or does not decode passes the search
 * on, so a damaged icns file does not hide a good png beside it.
 */
#include "framework/support/ZQImageLookup.h"

#include <QImageReader>
#include <QString>
#include <sys/stat.h>

#include <algorithm>

namespace {

const char* const kExtensions[] = {"icns", "tif", "tiff", "png", "gif"};
// A representation is never decoded beyond this many pixels.
constexpr long long kMaxPixels = 64LL << 20;

bool RegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<ZQLoadedImage> Load(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  // The content decides the format, so a PNG stored under a tif extension still loads.
  reader.setDecideFormatFromContent(true);
  ZQLoadedImage image;
  image.path = path;
  // Formats that cannot count their images hold one.
  const int count = std::min(std::max(reader.imageCount(), 1), 256);
  for (int i = 0; i < count; ++i) {
    // The reader already stands at the first image. A failure at any later one ends the loop but
    // keeps those already decoded.
    if (i > 0 && !reader.jumpToImage(i)) break;
    QSize size = reader.size();
    // The size is compared before the pixels are decoded, and widened first so the product does
    // not overflow an int. 8192 by 8192 is exactly the limit and passes.
    if (size.isValid() && static_cast<long long>(size.width()) * size.height() > kMaxPixels) break;
    QImage rep = reader.read();
    if (rep.isNull()) break;
    // Only a strictly larger area replaces the size, so the first of two equal images sets it.
    if (rep.width() * rep.height() > image.width * image.height) {
      image.width = rep.width();
      image.height = rep.height();
    }
    image.representations.push_back(std::move(rep));
  }
  if (image.representations.empty()) return std::nullopt;
  return image;
}

}  // namespace

std::optional<ZQLoadedImage> ZQImageForName(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  for (const char* ext : kExtensions) {
    std::string path = folder + "/" + name + "." + ext;
    if (!RegularFile(path)) continue;
    if (std::optional<ZQLoadedImage> image = Load(path)) return image;
  }
  return std::nullopt;
}
