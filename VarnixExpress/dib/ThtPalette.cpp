/*
 * Builds and edits halftone palettes in place: fixed web, system, gray and binary sets, plus
 * completion and tone correction of an existing one. Nearly all entries are written through
 * setEntry, and m_count says how many of them are in use. Code that reads a palette of unknown
 * origin goes through usedEntries, because the raw count may lie outside 0..256.
 */
#include "VarnixExpress/dib/ThtPalette.h"

#include "VarnixExpress/tone/Ttonemap.h"

namespace {

constexpr int kWebLevels[6] = {255, 204, 153, 102, 51, 0};
constexpr int kRampLevels[8] = {221, 187, 170, 136, 119, 85, 68, 34};

void setEntry(ThtPaletteEntry& e, int index, int r, int g, int b) {
  e.index = static_cast<std::uint16_t>(index);
  e.red = static_cast<std::uint16_t>(r);
  e.green = static_cast<std::uint16_t>(g);
  e.blue = static_cast<std::uint16_t>(b);
}

}  // namespace

void ThtPalette::init() {
  m_count = 0;
  for (int i = 0; i < kMaxEntries; ++i) setEntry(m_entries[i], i, 0, 0, 0);
}

// Entry 36 * r + 6 * g + b holds the levels at those three positions of kWebLevels, so entry 0 is
// white and entry 215 black. Entries from 216 on keep their earlier contents.
void ThtPalette::setWebPalette() {
  int n = 0;
  for (int r : kWebLevels)
    for (int g : kWebLevels)
      for (int b : kWebLevels) {
        setEntry(m_entries[n], n, r, g, b);
        ++n;
      }
  m_count = 216;
}

void ThtPalette::setSystemPalette() {
  setWebPalette();
  static constexpr int kPrimaries[7][3] = {{128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {128, 0, 0},
                                           {0, 128, 128},   {0, 128, 0},   {0, 0, 128}};
  int n = 216;
  for (const auto& c : kPrimaries) {
    setEntry(m_entries[n], n, c[0], c[1], c[2]);
    ++n;
  }
  setEntry(m_entries[n], n, 192, 192, 192);
  ++n;
  // Four ramps of 8 follow the 216 web colours, 7 primaries and silver: 224 + 32 = 256.
  for (int v : kRampLevels) setEntry(m_entries[n], n, v, v, v), ++n;
  for (int v : kRampLevels) setEntry(m_entries[n], n, v, 0, 0), ++n;
  for (int v : kRampLevels) setEntry(m_entries[n], n, 0, v, 0), ++n;
  for (int v : kRampLevels) setEntry(m_entries[n], n, 0, 0, v), ++n;
  m_count = 256;
}

void ThtPalette::setGrayPalette(short n) {
  // A count outside what a palette holds is kept to 0..256.
  const int count = n < 0 ? 0 : (n > kMaxEntries ? kMaxEntries : n);
  // 16 grays give a step of 256 / 15 = 17 and end at 255. A count of 0 or 1 takes step 0, which
  // avoids dividing by zero.
  const int step = count == 256 ? 1 : (count > 1 ? 256 / (count - 1) : 0);
  for (int i = 0; i < kMaxEntries; ++i) {
    if (i < count) {
      const int v = (i * step) & 0xFF;
      setEntry(m_entries[i], i, v, v, v);
    } else {
      setEntry(m_entries[i], 0, 0, 0, 0);
    }
  }
  m_count = static_cast<std::int16_t>(count);
}

void ThtPalette::setInvertedGrayPalette(short n) {
  setGrayPalette(n);
  // Only the colours are inverted; each index stays, and the unused entries remain zero.
  for (int i = 0; i < m_count; ++i) {
    ThtPaletteEntry& e = m_entries[i];
    e.red = static_cast<std::uint16_t>(255 - e.red);
    e.green = static_cast<std::uint16_t>(255 - e.green);
    e.blue = static_cast<std::uint16_t>(255 - e.blue);
  }
}

void ThtPalette::setBinaryPalette() {
  for (int i = 0; i < kMaxEntries; ++i) setEntry(m_entries[i], 0, 0, 0, 0);
  setEntry(m_entries[0], 0, 0, 0, 0);
  // White sits in slot 1 but carries the index 255.
  setEntry(m_entries[1], 255, 255, 255, 255);
  m_count = 2;
}

int ThtPalette::inPalette(Tcolor& color) const {
  const int n = usedEntries();
  for (int i = 0; i < n; ++i) {
    const ThtPaletteEntry& e = m_entries[i];
    if (e.red == color.red && e.green == color.green && e.blue == color.blue) return 1;
  }
  return 0;
}

// True also when the colour was already there and nothing was added. A full palette gives false
// before any search.
bool ThtPalette::append(int r, int g, int b) {
  if (usedEntries() >= kMaxEntries) return false;
  Tcolor c{static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(b)};
  if (inPalette(c)) return true;
  const int n = usedEntries();
  setEntry(m_entries[n], n, r, g, b);
  m_count = static_cast<std::int16_t>(n + 1);
  return true;
}

void ThtPalette::fillPalette() {
  if (m_count < 0) m_count = 0;
  if (m_count > kMaxEntries) m_count = kMaxEntries;
  // Black, white and silver first.
  append(0, 0, 0);
  append(255, 255, 255);
  append(192, 192, 192);
  // The sixteenth-steps of gray.
  int counter = usedEntries() >= kMaxEntries ? 0 : 8;
  for (int v = 238; v >= 17; v -= 17) {
    if (usedEntries() >= kMaxEntries) break;
    append(v, v, v);
    ++counter;
  }
  // Web colours that are neither gray nor a pure primary, until the
  // counter passes 213.
  for (int r : kWebLevels) {
    for (int g : kWebLevels) {
      for (int b : kWebLevels) {
        if (counter > 213) break;
        if (r == g && g == b) continue;
        if ((g == 0 && b == 0) || (r == 0 && b == 0) || (r == 0 && g == 0)) continue;
        append(r, g, b);
        ++counter;
      }
    }
  }
  // Ramps of the primaries.
  for (int v = 238; v >= 17; v -= 17) append(v, 0, 0);
  for (int v = 238; v >= 17; v -= 17) append(0, v, 0);
  for (int v = 238; v >= 17; v -= 17) append(0, 0, v);
}

void ThtPalette::gammaCorrectPalette() {
  Ttonemap map(256, GAMMA_SRGB);
  // Without a full 256-entry map the palette is left as it was, since the lookup below indexes up
  // to 255.
  if (map.size() != 256) return;
  const int n = usedEntries();
  auto through = [&](std::uint16_t v) { return static_cast<std::uint16_t>(map[v > 255 ? 255 : v]); };
  for (int i = 0; i < n; ++i) {
    ThtPaletteEntry& e = m_entries[i];
    e.red = through(e.red);
    e.green = through(e.green);
    e.blue = through(e.blue);
  }
}
