// The palette of an indexed (halftone) image: up to 256 colours, each with
// the byte value that stands for it in the image.
//
// A palette is a plain block of 2050 bytes, copied and exchanged over the
// bus as such: a 16-bit signed count, then 256 entries of four 16-bit
// fields (index, red, green, blue; colours 0..255). Entries past the count
// are not used. It owns no other memory.
#pragma once

#include <cstdint>

// An RGB colour as palettes compare it (values 0..255).
struct Tcolor {
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};

struct ThtPaletteEntry {
  std::uint16_t index;
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};
static_assert(sizeof(ThtPaletteEntry) == 8);

class ThtPalette {
 public:
  static constexpr int kMaxEntries = 256;
  static constexpr int kBytes = 2050;

  ThtPalette() { init(); }
  ~ThtPalette() = default;

  // Count 0; entry i gets index i and black.
  void init();
  // The fixed 256-colour system palette: the web palette, then primaries,
  // silver and ramps of gray, red, green and blue.
  void setSystemPalette();
  // The 216 web colours (255, 204, ..., 0 per channel, red slowest).
  void setWebPalette();
  // n gray steps; the other entries all zero.
  void setGrayPalette(short n);
  void setInvertedGrayPalette(short n);
  // Black (index 0) and white (index 255).
  void setBinaryPalette();
  // 1 when one of the used entries has the colour, else 0.
  int inPalette(Tcolor& color) const;
  // Completes a partial palette with colours not yet present.
  void fillPalette();
  // Passes every used entry through the sRGB curve.
  void gammaCorrectPalette();

  // The count clamped to the entries a palette can hold.
  int usedEntries() const { return m_count < 0 ? 0 : (m_count > kMaxEntries ? kMaxEntries : m_count); }

  // Fields, in their fixed order.
  std::int16_t m_count;
  ThtPaletteEntry m_entries[kMaxEntries];

 private:
  // Appends a colour not yet present; false once the palette is full.
  bool append(int r, int g, int b);
};
static_assert(sizeof(ThtPalette) == ThtPalette::kBytes, "a palette travels as a 2050-byte block");
