/*
 * Pulls 16-bit lines into m_inBuf and writes one palette index byte per pixel. setDefaults reads
 * the settings, calcMap passes the layout down the chain, postInit clears the running state and
 * builds the lookup tables, and then getImage can be called for one band of lines after another.
 * Row counter, noise register, carry and error row live in the object between calls, so lines have
 * to arrive in image order, but the size of the bands does not change the result. While m_bypass
 * is set, lines pass through without diffusion.
 */
#include "VarnixExpress/output/Tdiffusion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "Tdiffusion";

// The growth order of the colour inverse table: offsets (dr, dg, db) around
// each palette colour, nearest first.
constexpr unsigned char sm_fill_order[100][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0},
    {0, 0, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {2, 1, 1}, {1, 2, 1}, {0, 2, 1}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2},
    {2, 2, 0}, {2, 2, 1}, {2, 0, 2}, {2, 1, 2}, {1, 2, 2}, {0, 2, 2}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {3, 1, 0},
    {1, 3, 0}, {3, 0, 1}, {3, 1, 1}, {1, 3, 1}, {0, 3, 1}, {2, 2, 2}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}, {3, 2, 0},
    {2, 3, 0}, {3, 2, 1}, {2, 3, 1}, {3, 0, 2}, {3, 1, 2}, {1, 3, 2}, {0, 3, 2}, {2, 0, 3}, {2, 1, 3}, {1, 2, 3},
    {0, 2, 3}, {4, 0, 0}, {0, 4, 0}, {3, 2, 2}, {2, 3, 2}, {2, 2, 3}, {0, 0, 4}, {4, 1, 0}, {3, 3, 0}, {1, 4, 0},
    {4, 0, 1}, {4, 1, 1}, {3, 3, 1}, {1, 4, 1}, {0, 4, 1}, {3, 0, 3}, {3, 1, 3}, {1, 3, 3}, {0, 3, 3}, {1, 0, 4},
    {1, 1, 4}, {0, 1, 4}, {4, 2, 0}, {2, 4, 0}, {4, 2, 1}, {2, 4, 1}, {4, 0, 2}, {4, 1, 2}, {3, 3, 2}, {1, 4, 2},
    {0, 4, 2}, {3, 2, 3}, {2, 3, 3}, {2, 0, 4}, {2, 1, 4}, {1, 2, 4}, {0, 2, 4}, {4, 2, 2}, {2, 4, 2}, {2, 2, 4},
    {5, 0, 0}, {4, 3, 0}, {3, 4, 0}, {0, 5, 0}, {4, 3, 1}, {3, 4, 1}, {4, 0, 3}, {4, 1, 3}, {3, 3, 3}, {1, 4, 3},
};

// Bytes a buffer can hold.
std::size_t capacity(const Tbuffer* b) {
  // A missing or empty buffer counts as 0 bytes, so rowsFit refuses it as soon as a row needs at
  // least one byte.
  if (!b || !b->data() || b->lines() <= 0 || b->bytesPerRow() <= 0) return 0;
  return static_cast<std::size_t>(b->lines()) * static_cast<std::size_t>(b->bytesPerRow());
}

}  // namespace

Tdiffusion::Tdiffusion(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict),
      m_rowCounter(0),
      m_imageId(imageId),
      m_inBuf(nullptr),
      m_outputType(static_cast<IMAGE_TYPE>(9)),
      m_paletteKind(1),
      m_palette(new ThtPalette),
      m_outputTable(new ThtPalette),
      m_rowPeriod(2),
      m_noiseMask(0),
      m_noise(kNoiseSeed),
      m_errorRow(nullptr),
      m_carry{0, 0, 0},
      m_invTable(new unsigned char[kInvTableBytes]) {
  WhoAmI("Tdiffusion");
  m_inBuf = new Tbuffer(&m_inMap);
  m_palette->setSystemPalette();
  // The result of the build below is not looked at here, so clearing first keeps each cell defined
  // even if that build runs out of memory.
  std::memset(m_invTable, 0, kInvTableBytes);
  rollOutputTable(m_palette);
  // During construction a virtual call cannot reach an override in a derived class, and the
  // qualified name makes that plain. postInit builds the table again through the virtual call.
  Tdiffusion::buildInvTable();
  CoPublish(CM_DIFFUSION_PRESENT);
}

Tdiffusion::~Tdiffusion() {
  // Withdrawn before anything is deleted, so that nobody can find a publisher whose members are
  // already gone.
  CoUnPublish(CM_DIFFUSION_PRESENT);
  delete m_inBuf;
  delete m_palette;
  delete m_outputTable;
  delete[] m_errorRow;
  delete[] m_invTable;
}

// Answers 0 to every query. TpalDiffusion falls back on this for the messages it does not answer
// itself.
CoValue Tdiffusion::CoPublisherGetValue(COLLAB_MSG, int) { return 0; }

// The header is stored as raw bytes in front of the cells, so it is copied out instead of being
// read through a cast pointer. The mask keeps i to 0 or 1; after a colour build, field 1 reads
// 4096.
std::int16_t Tdiffusion::invHeader(int i) const {
  std::int16_t v;
  std::memcpy(&v, m_invTable + 2 * (i & 1), 2);
  return v;
}

int Tdiffusion::buildWindowsPalette() { return 0; }

int Tdiffusion::displayMustDither() { return 0; }

int Tdiffusion::setDefaults(IM_PIPELINE_TASK) {
  // Only the low byte counts. Nonzero gives period 2, so every second row runs backward; zero
  // gives period 1, and as any counter modulo 1 is 0, all rows run forward.
  m_serpentine = static_cast<std::int32_t>(CoGetValue(CM_DIFFUSION_SERPENTINE, m_imageId));
  m_rowPeriod = (m_serpentine & 0xFF) ? 2 : 1;
  m_noiseMask = static_cast<std::uint16_t>(CoGetValue(CM_DIFFUSION_NOISE_MASK, m_imageId));
  if (CoGetValue(CM_IMAGE_TYPE, m_imageId) == 4) {
    m_outputType = static_cast<IMAGE_TYPE>(20);
    // Whether the input is 16-bit colour is settled again in postInit,
    // once the input's lines are known.
    const TransformMap* in = m_input ? m_input->getOutputMap() : nullptr;
    // A missing input or a width of 0 says nothing yet about the format, so the bypass stays off
    // in that case. postInit can still switch it on but does not switch it off, so a wrong 1 set
    // here would last for the whole run.
    const bool known = in && in->m_width > 0;
    m_bypass = (known && !(in->m_format == 2 && in->m_samplesPerPixel == 3)) ? 1 : 0;
  } else {
    m_bypass = 1;
  }
  return 0;
}

// The map borrows the pointer to m_palette and does not own it. Changes made to the palette in
// place, such as the sorting in grayBuildInvTable, therefore show through the map.
void Tdiffusion::applyOutputMap() {
  m_outMap.type(m_outputType);
  if (static_cast<int>(m_outputType) == 20) m_outMap.m_palette = m_palette;
}

// The output map starts as a copy of the input map, so the width and whatever type() leaves alone
// carry over. It must be complete before the next stage's calcMap runs, because that stage may
// read it as its own input, as this one does.
int Tdiffusion::calcMap() {
  if (m_input) {
    m_inMap = *m_input->getOutputMap();
    m_outMap = m_inMap;
  }
  if (!m_bypass) applyOutputMap();
  return m_output ? m_output->calcMap() : 0;
}

int Tdiffusion::postInit() {
  if (!m_bypass && !(m_inMap.m_format == 2 && m_inMap.m_samplesPerPixel == 3)) m_bypass = 1;
  if (m_bypass) return 0;
  // Starting from the same seed and an empty error state makes the same image give the same
  // indexes on each run.
  m_noise = kNoiseSeed;
  m_rowCounter = 0;
  m_rowPeriod = (m_serpentine & 0xFF) ? 2 : 1;
  const int w = m_inMap.m_width > 0 ? m_inMap.m_width : 0;
  const std::size_t perColumn = m_inMap.m_samplesPerPixel == 3 ? 3 : 1;
  // For a width of 100 with three samples this is (200 + 4) * 3 = 612 entries. The rows index it
  // by 3 * x + c, so they stay below 300.
  const std::size_t entries = (2 * static_cast<std::size_t>(w) + 4) * perColumn;
  // Frees the row of an earlier run that had no postTerm. If the new allocation fails the pointer
  // is null, which grayDiffusion and rgbDiffusion check before they use it.
  delete[] m_errorRow;
  m_errorRow = new (std::nothrow) std::int16_t[entries];
  if (!m_errorRow) return LogErrorLoc(kTransformNoMemory, "", kModule, 272);
  std::fill(m_errorRow, m_errorRow + entries, static_cast<std::int16_t>(0));
  m_carry[0] = m_carry[1] = m_carry[2] = 0;
  // The palette may have been refilled since the last build, and both the cells and the output
  // table have to agree with it before the first row.
  const int r = buildInvTable();
  if (r != 0) return LogErrorLoc(r, "", kModule, 280);
  applyOutputMap();
  return 0;
}

int Tdiffusion::postTerm() {
  if (m_bypass) return 0;
  // Setting the pointer to null makes a diffusion call that comes before the next postInit return
  // an error instead of using freed memory. Palettes and inverse table stay until the destructor.
  delete[] m_errorRow;
  m_errorRow = nullptr;
  m_inBuf->resize(0);
  return TransformSW::postTerm();
}

int Tdiffusion::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 300);
  StartProfileSegment(m_profileCookie);
  // Errors are collected in r instead of returning at once, so that the profile segment opened
  // above is closed on every path.
  int r = 0;
  if (!m_inBuf->resize(*lines)) {
    r = LogErrorLoc(kTransformNoMemory, "", kModule, 304);
  } else {
    r = Transform::getImage(lines, m_inBuf);
    if (r != 0) {
      LogErrorLoc(r, "", kModule, 318);
    } else {
      // The pull may change *lines. The count is held within the rows m_inBuf has and handed back,
      // so the caller learns how many rows were really converted, which can be 0.
      int n = std::min(*lines, m_inBuf->lines());
      if (n < 0) n = 0;
      *lines = n;
      r = m_inMap.m_samplesPerPixel < 2 ? grayDiffusion(m_inBuf, out, n) : rgbDiffusion(m_inBuf, out, n);
    }
  }
  EndProfileSegment(m_profileCookie);
  return r;
}

// Places each entry at the position its index names, so that the row loops can go from an index to
// its colour in one step: an entry with index 5 lands in slot 5 wherever it stood. If two entries
// share an index, the later one wins. m_outFilled tells real colours from slots that init left
// behind, so a gap is not taken for a palette colour.
void Tdiffusion::rollOutputTable(ThtPalette* palette) {
  if (!palette || !m_outputTable) return;
  m_outputTable->init();
  std::fill(std::begin(m_outFilled), std::end(m_outFilled), false);
  const int n = palette->usedEntries();
  m_outputTable->m_count = static_cast<std::int16_t>(n);
  for (int i = 0; i < n; ++i) {
    const ThtPaletteEntry& e = palette->m_entries[i];
    if (e.index >= ThtPalette::kMaxEntries) continue;  // no such position
    m_outputTable->m_entries[e.index] = e;
    m_outFilled[e.index] = true;
  }
}

int Tdiffusion::buildInvTable() {
  return m_inMap.m_samplesPerPixel == 1 ? grayBuildInvTable() : sphereBuildInvTable();
}

// Builds 256 cells, one per gray level, directly behind the 4 header bytes. With more or fewer
// than two entries it also reorders, renumbers and possibly shortens m_palette itself, so the
// palette offered to the destination changes with the table.
int Tdiffusion::grayBuildInvTable() {
  if (!m_invTable || !m_palette) return LogErrorLoc(kTransformNoMemory, "", kModule, 550);
  unsigned char* table = m_invTable + 4;
  ThtPalette& p = *m_palette;
  if (p.m_count == 2) {
    // The threshold is brought down to 8 bits: 32768 becomes 128, so level 127 takes entry 0 and
    // level 128 takes entry 1.
    const int t = static_cast<int>(CoGetValue(CM_BLACK_WHITE_THRESHOLD, m_imageId)) >> 8;
    for (int v = 0; v < 256; ++v)
      table[v] = static_cast<unsigned char>(v < t ? p.m_entries[0].index : p.m_entries[1].index);
  } else {
    int count = p.usedEntries();
    // Gray entries first, in their order.
    int grays = 0;
    // grays cannot run ahead of i, so a swap only moves entries the scan has already seen. If
    // there is at least one gray, the colours behind the grays drop out of the count; if there is
    // none, all entries stay and are matched by green.
    for (int i = 0; i < count; ++i) {
      const ThtPaletteEntry& e = p.m_entries[i];
      if (e.red == e.green && e.green == e.blue) std::swap(p.m_entries[grays++], p.m_entries[i]);
    }
    if (grays > 0) count = grays;
    p.m_count = static_cast<std::int16_t>(count);
    for (int i = 0; i < count; ++i) p.m_entries[i].index = static_cast<std::uint16_t>(i);
    // Colours (not the index fields) sorted by green, first of equal minima.
    for (int i = 0; i < count; ++i) {
      // Only the colours change places, so index i stays at position i while the greens rise. The
      // search below needs both: it stores a position as the index, and it stops at the first
      // entry that is farther away.
      int best = i;
      for (int j = i + 1; j < count; ++j)
        if (p.m_entries[j].green < p.m_entries[best].green) best = j;
      if (best != i) {
        ThtPaletteEntry& a = p.m_entries[i];
        ThtPaletteEntry& b = p.m_entries[best];
        std::swap(a.red, b.red);
        std::swap(a.green, b.green);
        std::swap(a.blue, b.blue);
      }
    }
    for (int v = 0; v < 256; ++v) {
      // Climbs while the next entry is at least as near, so a tie goes to the higher one. With
      // greens 0, 100 and 200, level 50 is 2500 from both of the first two and gets position 1;
      // the third, at 22500, ends the climb. An empty palette gives 0 throughout.
      int pos = 0;
      if (count > 0) {
        auto dist = [&](int i) {
          const int d = v - p.m_entries[i].green;
          return d * d;
        };
        while (pos + 1 < count && dist(pos + 1) <= dist(pos)) ++pos;
      }
      table[v] = static_cast<unsigned char>(pos);
    }
  }
  // Has to follow the sorting, because the rows measure their error against the colours in
  // m_outputTable.
  rollOutputTable(m_palette);
  return 0;
}

// Grows all palette colours outward together through a cube of 16 steps per channel, where the
// cell number is r * 256 + g * 16 + b. Each cell keeps the first colour that reaches it.
int Tdiffusion::sphereBuildInvTable() {
  if (!m_invTable || !m_outputTable) return LogErrorLoc(kTransformNoMemory, "", kModule, 686);
  rollOutputTable(m_palette);
  short* work = new (std::nothrow) short[kInvCells];
  if (!work) return LogErrorLoc(kTransformNoMemory, "", kModule, 702);
  // The work cells are wider than a byte so that -1 stays apart from index 255.
  std::fill(work, work + kInvCells, static_cast<short>(-1));  // 65535: empty
  struct Seed {
    int r, g, b;
    unsigned char index;
  };
  Seed seeds[ThtPalette::kMaxEntries];
  int nSeeds = 0;
  // Rounds to the nearest step and caps at 15: 7 becomes 0, 8 becomes 1, and 255 would give 16 but
  // is held at 15.
  auto reduce = [](int v) { return std::min((v + 8) >> 4, 15); };
  for (int k = 0; k < ThtPalette::kMaxEntries; ++k) {
    if (!m_outFilled[k]) continue;
    const ThtPaletteEntry& e = m_outputTable->m_entries[k];
    seeds[nSeeds++] = {reduce(e.red & 0xFF), reduce(e.green & 0xFF), reduce(e.blue & 0xFF),
                       static_cast<unsigned char>(e.index)};
  }
  int filled = 0;
  static constexpr int kSigns[8][3] = {{1, 1, 1},   {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
                                       {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  // Every colour takes its turn at one offset before the next offset starts, so a colour cannot
  // claim far cells ahead of a nearer neighbour. At equal offsets the lower index wins. Offsets go
  // no further than 5 steps, so a small palette leaves cells over for bruteForce.
  for (int o = 0; o < 100 && filled <= 4095; ++o) {
    const int dr = sm_fill_order[o][0], dg = sm_fill_order[o][1], db = sm_fill_order[o][2];
    for (int s = 0; s < nSeeds; ++s) {
      // Mirrors the offset into all eight directions. Where a component is 0, two signs meet the
      // same cell, and the second visit finds it taken.
      for (const auto& sign : kSigns) {
        const int r = seeds[s].r + sign[0] * dr, g = seeds[s].g + sign[1] * dg, b = seeds[s].b + sign[2] * db;
        if (r < 0 || r > 15 || g < 0 || g > 15 || b < 0 || b > 15) continue;
        short& cell = work[r * 256 + g * 16 + b];
        if (cell == -1) {
          cell = seeds[s].index;
          ++filled;
        }
      }
    }
  }
  const std::int16_t header[2] = {0, 4096};
  std::memcpy(m_invTable, header, 4);
  for (int i = 0; i < kInvCells; ++i) m_invTable[4 + i] = static_cast<unsigned char>(work[i]);
  if (filled < kInvCells) bruteForce(work);
  delete[] work;
  return 0;
}

// Gives each cell still at -1 the palette colour with the smallest squared distance from the
// cell's lower corner. Cell 243, for example, stands for red 0, green 240 and blue 48. On a tie
// the lowest index stays, and both work and m_invTable are updated.
void Tdiffusion::bruteForce(short* work) {
  if (!work) return;
  for (int cell = 0; cell < kInvCells; ++cell) {
    if (work[cell] != -1) continue;
    const int cr = (cell >> 8) * 16, cg = ((cell >> 4) & 15) * 16, cb = (cell & 15) * 16;
    int best = -1;
    long long bestSum = 0;
    for (int k = 0; k < ThtPalette::kMaxEntries; ++k) {
      if (!m_outFilled[k]) continue;
      const ThtPaletteEntry& e = m_outputTable->m_entries[k];
      const long long dr = (e.red & 0xFF) - cr, dg = (e.green & 0xFF) - cg, db = (e.blue & 0xFF) - cb;
      const long long sum = dr * dr + dg * dg + db * db;
      if (best < 0 || sum < bestSum) {
        best = k;
        bestSum = sum;
      }
    }
    if (best < 0) continue;  // an empty palette leaves the cell at 0
    work[cell] = static_cast<short>(m_outputTable->m_entries[best].index);
    m_invTable[4 + cell] = static_cast<unsigned char>(work[cell]);
  }
}

namespace {

// The state one row works on, held in locals so that the output stores
// (bytes, which may alias anything) do not force it back to memory.
struct RowState {
  std::uint16_t noise;
  std::uint16_t mask;
  int carry[3];

  inline std::uint16_t next() {
    // Branch-free: the top bit is random, so a branch would mispredict half
    // of the time.
    std::uint16_t r = static_cast<std::uint16_t>(noise << 1);
    // The subtraction turns the top bit into a mask of all ones or all zeros, so 1111 is mixed in
    // only when that bit is set. From the seed 12354 the register goes to 24708, then to 49416,
    // whose top bit is set, which makes it 50527. The register keeps its full value; only the
    // returned number is masked.
    r = static_cast<std::uint16_t>(r ^ (static_cast<std::uint16_t>(0u - (r >> 15)) & 1111u));
    noise = r;
    return static_cast<std::uint16_t>(r & mask);
  }
};

inline int clampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// One gray row; step +1 runs left to right, -1 right to left.
inline void grayRow(RowState& st, const unsigned short* in, unsigned char* out, int w, int step,
                    const unsigned char* table, const ThtPaletteEntry* entries, std::int16_t* err) {
  int x = step > 0 ? 0 : w - 1;
  for (int i = 0; i < w; ++i, x += step) {
    // The limits stop the error from piling up without end where the palette has no colour close
    // to the input.
    const int v = clampInt((in[x] >> 8) + st.carry[0], -256, 511);
    const std::uint16_t noise = st.next();
    // The noise only affects which entry is chosen. The error is taken from v, so diffusion makes
    // up for what the noise shifted. The cast lets large noise act as negative: 100 + 65535 wraps
    // to 99.
    const int t = clampInt(static_cast<std::int16_t>(v + noise), 0, 255);
    const unsigned char index = table[t];
    const int e = v - entries[index].red;
    // The two parts add up to e exactly, for negative errors too: -5 splits into -3 and -2. The
    // old err[x] must be read into the carry before the line after it stores this row's share.
    const int d = e >> 1;
    st.carry[0] = static_cast<std::int16_t>((e - d) + err[x]);
    err[x] = static_cast<std::int16_t>(d);
    out[x] = index;
  }
}

inline void rgbRow(RowState& st, const unsigned short* in, unsigned char* out, int w, int step,
                   const unsigned char* table, const ThtPaletteEntry* entries, std::int16_t* err) {
  int x = step > 0 ? 0 : w - 1;
  for (int i = 0; i < w; ++i, x += step) {
    const unsigned short* px = in + 3 * static_cast<std::ptrdiff_t>(x);
    int v[3], t[3];
    // All three channels are prepared before the lookup, because the index depends on them
    // together. Each channel draws its own noise value.
    for (int c = 0; c < 3; ++c) {
      v[c] = clampInt((px[c] >> 8) + st.carry[c], -256, 511);
      const std::uint16_t noise = st.next();
      t[c] = clampInt(static_cast<std::int16_t>(v[c] + noise), 0, 255);
    }
    // Must use the same cell order as sphereBuildInvTable. The values 200, 100 and 50 give the
    // steps 12, 6 and 3, hence cell 3171.
    const unsigned char index = table[(t[0] >> 4) * 256 + (t[1] >> 4) * 16 + (t[2] >> 4)];
    const ThtPaletteEntry& e = entries[index];
    const int target[3] = {e.red, e.green, e.blue};
    std::int16_t* ec = err + 3 * static_cast<std::ptrdiff_t>(x);
    for (int c = 0; c < 3; ++c) {
      const int diff = v[c] - target[c];
      const int d = diff >> 1;
      st.carry[c] = static_cast<std::int16_t>((diff - d) + ec[c]);
      ec[c] = static_cast<std::int16_t>(d);
    }
    out[x] = index;
  }
}

}  // namespace

// Loads the running state into locals, runs the row and stores the state back, so the noise and
// the last pixel's carry go on into the next row.
void Tdiffusion::grayDiffFwd(unsigned short* in, unsigned char* out) {
  RowState st{static_cast<std::uint16_t>(m_noise), m_noiseMask, {m_carry[0], m_carry[1], m_carry[2]}};
  grayRow(st, in, out, m_inMap.m_width, 1, m_invTable + 4, m_outputTable->m_entries, m_errorRow);
  m_noise = static_cast<std::int16_t>(st.noise);
  m_carry[0] = static_cast<std::int16_t>(st.carry[0]);
}

// Differs from grayDiffFwd only in the step. After a forward row the carry was left at the right
// edge, which is where this row begins.
void Tdiffusion::grayDiffBwd(unsigned short* in, unsigned char* out) {
  RowState st{static_cast<std::uint16_t>(m_noise), m_noiseMask, {m_carry[0], m_carry[1], m_carry[2]}};
  grayRow(st, in, out, m_inMap.m_width, -1, m_invTable + 4, m_outputTable->m_entries, m_errorRow);
  m_noise = static_cast<std::int16_t>(st.noise);
  m_carry[0] = static_cast<std::int16_t>(st.carry[0]);
}

void Tdiffusion::rgbDiffFwd(unsigned short* in, unsigned char* out) {
  RowState st{static_cast<std::uint16_t>(m_noise), m_noiseMask, {m_carry[0], m_carry[1], m_carry[2]}};
  rgbRow(st, in, out, m_inMap.m_width, 1, m_invTable + 4, m_outputTable->m_entries, m_errorRow);
  m_noise = static_cast<std::int16_t>(st.noise);
  for (int c = 0; c < 3; ++c) m_carry[c] = static_cast<std::int16_t>(st.carry[c]);
}

void Tdiffusion::rgbDiffBwd(unsigned short* in, unsigned char* out) {
  RowState st{static_cast<std::uint16_t>(m_noise), m_noiseMask, {m_carry[0], m_carry[1], m_carry[2]}};
  rgbRow(st, in, out, m_inMap.m_width, -1, m_invTable + 4, m_outputTable->m_entries, m_errorRow);
  m_noise = static_cast<std::int16_t>(st.noise);
  for (int c = 0; c < 3; ++c) m_carry[c] = static_cast<std::int16_t>(st.carry[c]);
}

namespace {

// Checks the row loop's reads and writes against the buffers it is given.
bool rowsFit(const Tbuffer* in, const Tbuffer* out, int lines, std::size_t inRow, std::size_t inUsed,
             std::size_t outRow, std::size_t outUsed) {
  // The last row needs only its used bytes, not its padding: three rows at a stride of 104 with
  // 101 used need 309 bytes, not 312.
  if (lines <= 0) return true;
  const std::size_t n = static_cast<std::size_t>(lines);
  return (n - 1) * inRow + inUsed <= capacity(in) && (n - 1) * outRow + outUsed <= capacity(out);
}

}  // namespace

// Input rows are packed at 2 bytes per pixel. Output rows are at least w bytes apart, so they
// cannot overlap even if the output map is narrower, and padding bytes are left as they are.
int Tdiffusion::grayDiffusion(Tbuffer* in, Tbuffer* out, int lines) {
  if (!in || !out || lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 400);
  if (!m_errorRow || !m_invTable) return LogErrorLoc(kTransformNoMemory, "", kModule, 402);
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t outRow = static_cast<std::size_t>(std::max(0, m_outMap.m_width + m_outMap.endRowPadBytes()));
  if (!rowsFit(in, out, lines, 2 * w, 2 * w, std::max(outRow, w), w))
    return LogErrorLoc(kTransformBadArgument, "buffer too small", kModule, 404);
  unsigned char* src = in->data();
  unsigned char* dst = out->data();
  for (int y = 0; y < lines; ++y) {
    auto* row = reinterpret_cast<unsigned short*>(src + static_cast<std::size_t>(y) * 2 * w);
    unsigned char* o = dst + static_cast<std::size_t>(y) * std::max(outRow, w);
    // The counter runs on across calls. With period 2, a band of three rows leaves it at 3, so the
    // next band begins with a backward row.
    if (m_rowCounter % m_rowPeriod == 0) grayDiffFwd(row, o);
    else grayDiffBwd(row, o);
    ++m_rowCounter;
  }
  return 0;
}

// Works as grayDiffusion does, with 6 bytes per input pixel and an error row of three entries per
// column.
int Tdiffusion::rgbDiffusion(Tbuffer* in, Tbuffer* out, int lines) {
  if (!in || !out || lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 430);
  if (!m_errorRow || !m_invTable) return LogErrorLoc(kTransformNoMemory, "", kModule, 432);
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t outRow = static_cast<std::size_t>(std::max(0, m_outMap.m_width + m_outMap.endRowPadBytes()));
  if (!rowsFit(in, out, lines, 6 * w, 6 * w, std::max(outRow, w), w))
    return LogErrorLoc(kTransformBadArgument, "buffer too small", kModule, 434);
  unsigned char* src = in->data();
  unsigned char* dst = out->data();
  for (int y = 0; y < lines; ++y) {
    auto* row = reinterpret_cast<unsigned short*>(src + static_cast<std::size_t>(y) * 6 * w);
    unsigned char* o = dst + static_cast<std::size_t>(y) * std::max(outRow, w);
    if (m_rowCounter % m_rowPeriod == 0) rgbDiffFwd(row, o);
    else rgbDiffBwd(row, o);
    ++m_rowCounter;
  }
  return 0;
}

// Maps colours straight through the inverse table, with no noise or error, and packs two 4-bit
// indexes into a byte. An odd width of 5 takes 3 bytes, the last with an empty low half.
int Tdiffusion::spotColor(Tbuffer* in, Tbuffer* out, int lines) {
  if (!in || !out || lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 460);
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t payload = (w + 1) / 2;
  const std::size_t pad = static_cast<std::size_t>(std::max<int>(0, m_outMap.endRowPadBytes()));
  const std::size_t outRow = payload + pad;
  if (!rowsFit(in, out, lines, 6 * w, 6 * w, outRow, payload))
    return LogErrorLoc(kTransformBadArgument, "buffer too small", kModule, 464);
  for (int y = 0; y < lines; ++y) {
    const auto* row = reinterpret_cast<const unsigned short*>(in->data() + static_cast<std::size_t>(y) * 6 * w);
    unsigned char* o = out->data() + static_cast<std::size_t>(y) * outRow;
    for (std::size_t x = 0; x < w; ++x) {
      const unsigned short* px = row + 3 * x;
      const int cell = (px[0] >> 12) * 256 + (px[1] >> 12) * 16 + (px[2] >> 12);
      const unsigned char index = m_invTable[4 + cell];
      // The even pixel assigns the whole byte and so clears old contents; the odd pixel then adds
      // its half.
      if ((x & 1) == 0) o[x / 2] = static_cast<unsigned char>(index << 4);
      else o[x / 2] = static_cast<unsigned char>(o[x / 2] | (index & 0x0F));
    }
    ++m_rowCounter;
  }
  return 0;
}

// Packs rows of one index per byte into 1 or 4 bits per pixel, leftmost pixel in the highest bits.
// Other depths leave the buffer untouched.
void Tdiffusion::packImageData(unsigned char* buffer, int lines) {
  if (!buffer || lines <= 0) return;
  const int bits = m_outMap.m_bitsPerPixel;
  if (bits != 1 && bits != 4) return;
  const std::size_t w = m_outMap.m_width > 0 ? static_cast<std::size_t>(m_outMap.m_width) : 0;
  const std::size_t outRow = m_outMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_outMap.m_bytesPerRow) : 0;
  // Packing happens in place, so a packed row may not be longer than the
  // index row it comes from (only padded rows of a few pixels would be).
  if (outRow == 0 || outRow > w) return;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[w]);
  if (!row) return;
  for (int y = 0; y < lines; ++y) {
    // The packed row can overwrite its own source, hence the copy. Later rows are not harmed,
    // because a packed row is no longer than an index row: with 10 bytes packed to 8, row 1 is
    // written to 8..15 and row 2 is read from 20.
    std::memcpy(row.get(), buffer + static_cast<std::size_t>(y) * w, w);
    unsigned char* o = buffer + static_cast<std::size_t>(y) * outRow;
    std::memset(o, 0, outRow);
    if (bits == 1) {
      for (std::size_t x = 0; x < w; ++x)
        o[x / 8] = static_cast<unsigned char>(o[x / 8] | ((row[x] & 1) << (7 - (x & 7))));
    } else {
      for (std::size_t x = 0; x < w; ++x)
        o[x / 2] = static_cast<unsigned char>(o[x / 2] | ((row[x] & 0x0F) << ((x & 1) ? 0 : 4)));
    }
  }
}
