// Colours of the user-interface kit (calibrated RGB with alpha, each
// component 0 to 1), the window system's named colours the kit uses, and
// the colour text form "#RRGGBB" / "#RRGGBBAA" of highlight descriptions.
#pragma once

#include <optional>
#include <string>

struct ZQColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const ZQColor&) const = default;
};

// The named colours, as fixed values.
namespace ZQNamedColor {
inline constexpr ZQColor white{1, 1, 1, 1};
inline constexpr ZQColor lightGray{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1};
inline constexpr ZQColor gray{0.5, 0.5, 0.5, 1};
inline constexpr ZQColor darkGray{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1};
// The background of selected text.
inline constexpr ZQColor selectedTextBackground{0.70980392, 0.83529412, 1.0, 1};
}  // namespace ZQNamedColor

// "#RRGGBB" (upper case) for an opaque colour, "#RRGGBBAA" otherwise; each
// component times 255, rounded half away from zero (components outside 0..1
// are clamped). None gives none.
std::optional<std::string> NSStringFromColor(const std::optional<ZQColor>& color);

// Reads "#" and three or four fields of up to two hexadecimal digits each
// (either case); alpha is 255 when the fourth is missing, and whatever
// follows the fourth is ignored. None, the empty string, or fewer than three
// fields give none.
std::optional<ZQColor> NSColorFromString(const std::optional<std::string>& text);
