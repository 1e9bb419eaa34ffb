// Images of bundles looked up by name: the folder plus the name with the
// extensions "icns", "tif", "tiff", "png" and "gif", in this order; the first
// file that loads as an image is the answer, with every image the file holds
// (its representations: the sizes of an icon family, the pages of a TIFF).
#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <vector>

struct ZQLoadedImage {
  std::string path;                     // the file that loaded
  std::vector<QImage> representations;  // in file order, none null
  int width = 0, height = 0;            // the size of the largest representation
};

// None for a name that is not one path component, or when no candidate loads.
std::optional<ZQLoadedImage> ZQImageForName(const std::string& folder, const std::string& name);
