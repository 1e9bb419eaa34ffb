/*
 * Converts colours to their text form and back. Components pass through whole steps of 1/255, so a
 * round trip can change a colour slightly.
 */
#include "framework/support/ZQColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int component255(double c) {
  // NaN would pass through clamp and make the integer cast undefined; infinities also become 0. As
  // an example, 0.5 gives 127.5, rounded to 128.
  if (!std::isfinite(c)) c = 0;
  c = std::clamp(c, 0.0, 1.0);
  return static_cast<int>(std::round(c * 255.0));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> NSStringFromColor(const std::optional<ZQColor>& color) {
  if (!color) return std::nullopt;
  const int r = component255(color->red), g = component255(color->green), b = component255(color->blue);
  char buf[16];
  // The test is exact: alpha 0.999 still writes a fourth field, which rounds to FF.
  if (color->alpha == 1.0)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", r, g, b, component255(color->alpha));
  return std::string(buf);
}

std::optional<ZQColor> NSColorFromString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string& s = *text;
  if (s[0] != '#') return std::nullopt;
  // Each field is one or two hexadecimal digits, read as a scanner would.
  int fields[4] = {0, 0, 0, 255};
  int read = 0;
  std::size_t i = 1;
  while (read < 4 && i < s.size()) {
    int d = hexDigit(s[i]);
    if (d < 0) break;
    int value = d;
    ++i;
    // Digits pair greedily: "#12345" reads 12, 34 and 5, while "#FFF" reads only FF and F and is
    // refused.
    if (i < s.size() && (d = hexDigit(s[i])) >= 0) {
      value = value * 16 + d;
      ++i;
    }
    fields[read++] = value;
  }
  if (read < 3) return std::nullopt;
  return ZQColor{fields[0] / 255.0, fields[1] / 255.0, fields[2] / 255.0, fields[3] / 255.0};
}
