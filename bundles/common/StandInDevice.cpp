/*
 * Emulates a scanner behind tables of C-style function pointers, serving lines computed from a
 * PixelSource. OpenBundleDevice builds or shares one StandInDevice and hands out its interface
 * objects; an operation recovers the device from its object, takes the device's lock and may
 * return an injected failure before doing its work. A scan runs Open, StartScan, ReadScanData
 * until end of page, then EndScan: StartScan turns the parameter record into a ScanGeometry, and
 * ReadScanData calls RenderLine for one output line at a time. Settings, the open image and read
 * progress live in the device, shared by all its interfaces.
 */
#include "bundles/common/StandInDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace vxbundle {

// Zero-filled, so a field the caller never puts reads as 0.
Record MakeRecord(size_t size) { return Record(size, 0); }

// Writes exactly eight bytes, so `off + 8` must lie inside the record. Depths {8, 16} become 8,
// 16, 0, 0, 0, 0, 0, 0; entries past the eighth are dropped.
void PutDepths(Record& r, size_t off, const std::vector<uint8_t>& depths) {
  for (size_t i = 0; i < 8; ++i) r[off + i] = i < depths.size() ? depths[i] : 0;
}

// Turns a parameter record into output size, line layout and a starting point measured in source
// pixels. GetBufferInfo and StartScan both go through here, which is why the size announced for a
// record is the size the scan delivers. `g` is filled as the checks proceed, so after a false
// return it is only partly set and must not be used. `why` may be null.
bool ComputeGeometry(const uint8_t* p, uint32_t dpi, ScanGeometry* g, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  g->mode = tavro_get_u32(p, TAVRO_SP_SCAN_MODE);
  g->options = tavro_get_u32(p, TAVRO_SP_SCAN_OPTIONS);
  g->bits = tavro_get_u8(p, TAVRO_SP_BITS_PER_CHANNEL);
  g->resX = tavro_get_u16(p, TAVRO_SP_RES_X);
  g->resY = tavro_get_u16(p, TAVRO_SP_RES_Y);
  g->greyChannel = tavro_get_u16(p, TAVRO_SP_GREY_CHANNEL);
  // Without the option the threshold keeps the default that ScanGeometry starts with; with it,
  // only the low eight bits count, so it stays comparable with an 8-bit grey value.
  if (g->options & TAVRO_OPT_BW_THRESHOLD) g->threshold = tavro_get_u32(p, TAVRO_SP_BW_THRESHOLD) & 0xFF;
  // Has to come before the divisions by resX and resY below.
  if (g->resX == 0 || g->resY == 0) return fail("zero resolution");
  // Held in 64 bits so that a 32-bit extent times a 16-bit resolution cannot overflow in the
  // rounding below.
  uint64_t left = tavro_get_u32(p, TAVRO_SP_PIXEL_LEFT), top = tavro_get_u32(p, TAVRO_SP_PIXEL_TOP);
  uint64_t w = tavro_get_u32(p, TAVRO_SP_PIXEL_WIDTH), h = tavro_get_u32(p, TAVRO_SP_PIXEL_LENGTH);
  if (g->options & TAVRO_OPT_PIXEL_COORDINATES) {
    // The offset counts output pixels here, so it is scaled by image dpi over scan resolution:
    // left 600 at 300 dpi on a 150 dpi image starts at source column 300.
    g->srcLeft = static_cast<double>(left) * dpi / g->resX;
    g->srcTop = static_cast<double>(top) * dpi / g->resY;
  } else {
    // The offset is in 1/300 inch here, whatever the scan resolution: left 600 is two inches,
    // which is source column 300 on a 150 dpi image.
    g->srcLeft = static_cast<double>(left) * dpi / 300.0;
    g->srcTop = static_cast<double>(top) * dpi / 300.0;
    // Pixels of an extent in 1/300 inch: the nearest whole number (halves
    // up), the rule the engine sizes its final image by.
    w = (w * g->resX + 150) / 300;
    // With a length of 101 at 150 dpi this is (15150 + 150) / 300 = 51, the exact 50.5 rounded up.
    h = (h * g->resY + 150) / 300;
  }
  // Tested after the conversion because rounding can itself give zero: a width of 1 at 75 dpi is
  // (75 + 150) / 300 = 0. Past this point a line has at least one byte, which the loop in
  // ScReadScanData needs in order to advance.
  if (w == 0 || h == 0) return fail("empty scan area");
  // Also bounds the line buffer: 200000 pixels of four 16-bit samples are 1,600,000 bytes.
  if (w > 200000 || h > 1000000) return fail("scan area too large");
  g->width = static_cast<uint32_t>(w);
  g->height = static_cast<uint32_t>(h);
  uint64_t bpl = 0;
  switch (g->mode) {
    case TAVRO_MODE_COLOR:
      if (g->bits != 8 && g->bits != 16) return fail("colour needs 8 or 16 bits");
      // Infrared adds one sample after the colour ones. RenderLine tells the layouts apart by this
      // count, and the same pixel stride is used there to place samples.
      g->samples = (g->options & TAVRO_OPT_INFRARED) ? 4 : 3;
      bpl = w * g->samples * (g->bits / 8);
      break;
    case TAVRO_MODE_GREYSCALE:
      if (g->bits != 8 && g->bits != 16) return fail("grey needs 8 or 16 bits");
      g->samples = (g->options & TAVRO_OPT_INFRARED) ? 2 : 1;
      bpl = w * g->samples * (g->bits / 8);
      break;
    case TAVRO_MODE_BW:
      if (g->bits != 1) return fail("black and white needs 1 bit");
      g->samples = 1;
      // Eight pixels to a byte, the last byte padded: 10 pixels take (10 + 7) / 8 = 2 bytes.
      bpl = (w + 7) / 8;
      break;
    default:
      return fail("unsupported scan mode");
  }
  if (bpl > 0x7FFFFFFFull) return fail("line too long");
  g->bytesPerLine = static_cast<uint32_t>(bpl);
  return true;
}

namespace {

// The source column of every output pixel of a geometry (byte offset of its
// first sample, -1 outside the source), and whether they are consecutive
// source pixels, all inside.
struct Columns {
  // Offsets are in bytes, three per source pixel, so they index a row of R, G, B directly;
  // dividing by 3 gives the column.
  std::vector<int64_t> at;
  // Lets RenderLine treat the line as one unbroken run of the source row instead of picking pixels
  // one by one.
  bool straight = false;
};

// Worked out once per geometry: the same sums as the per-pixel path makes.
const Columns& ColumnsOf(const ScanGeometry& g, uint32_t dpi, uint32_t srcW) {
  // Kept per thread, so no lock is needed. The reference returned stays valid, but its contents
  // change when the same thread asks for another geometry, so it must not be held across calls.
  thread_local Columns columns;
  // The resolution key starts at -1, which no geometry can have, so the first call always computes
  // the columns.
  thread_local double keyLeft = -1, keyRes = -1;
  thread_local uint32_t keyDpi = 0, keyWidth = 0, keySrcW = 0;
  // Every input of the loop below must appear in this comparison; a value left out would let a
  // line use the columns of an earlier scan.
  if (keyLeft != g.srcLeft || keyRes != g.resX || keyDpi != dpi || keyWidth != g.width || keySrcW != srcW ||
      columns.at.size() != g.width) {
    columns.at.resize(g.width);
    columns.straight = true;
    for (uint32_t i = 0; i < g.width; ++i) {
      // Computed afresh from `i` rather than by adding a step, so rounding errors do not build up
      // across a wide line.
      double sx = g.srcLeft + static_cast<double>(i) * dpi / g.resX;
      int64_t& at = columns.at[i];
      // The fraction is cut off, so each output pixel takes the source pixel it falls in. The
      // range test comes first because converting a negative or too large double to an unsigned
      // type is undefined.
      at = sx >= 0 && sx < srcW ? static_cast<int64_t>(static_cast<size_t>(sx) * 3) : -1;
      // With srcLeft 10 and equal resolutions the offsets are 30, 33, 36 and the line is straight.
      // Scanning at twice the image's dpi gives 30, 30, 33, and at half of it 30, 36, 42, so
      // neither is. One pixel outside the source also rules it out.
      if (at < 0 || at != columns.at[0] + 3 * static_cast<int64_t>(i)) columns.straight = false;
    }
    keyLeft = g.srcLeft;
    keyRes = g.resX;
    keyDpi = dpi;
    keyWidth = g.width;
    keySrcW = srcW;
  }
  return columns;
}

}  // namespace

// Writes one output line of g.bytesPerLine bytes to `out`. Nearest-pixel sampling picks the source
// row and columns, and whatever falls outside the image comes out white. `rowCache` and
// `cachedRow` belong to the caller and carry the last source row from line to line; they have to
// be reset together with the image. Returns false only when the source cannot deliver a row.
bool RenderLine(PixelSource& src, const ScanGeometry& g, uint32_t line, const uint8_t* gamma[3],
                std::vector<uint8_t>& rowCache, uint32_t* cachedRow, uint8_t* out) {
  const uint32_t dpi = src.dpi();
  const double sy = g.srcTop + static_cast<double>(line) * dpi / g.resY;
  const uint32_t srcW = src.width(), srcH = src.height();
  const bool rowInside = sy >= 0 && sy < srcH;
  // The 0 is a placeholder for a line outside the image: no row is read then, and the code below
  // goes by `rowInside`.
  uint32_t y = rowInside ? static_cast<uint32_t>(sy) : 0;
  // The tables that change a sample: they apply to 8-bit samples only, and a
  // table that changes nothing is not looked up.
  const uint8_t* table[3] = {nullptr, nullptr, nullptr};
  // For 16-bit and 1-bit scans all three entries stay null, so the code below needs no further
  // test of the depth before using a table.
  if (g.bits == 8)
    for (int c = 0; c < 3; ++c) table[c] = gamma[c] && !ChangesNothing(gamma[c]) ? gamma[c] : nullptr;
  // Colour with infrared has four samples to a pixel and takes the general loop at the end.
  const bool colour = g.mode == TAVRO_MODE_COLOR && g.samples == 3;
  const Columns* columns = colour ? &ColumnsOf(g, dpi, srcW) : nullptr;
  // An 8-bit colour line of consecutive source pixels comes from the source
  // in one pass, turned and looked up where it lies.
  if (colour && columns->straight && rowInside && g.bits == 8 && g.width > 0)
    return src.span(y, static_cast<uint32_t>(columns->at[0] / 3), g.width, table, out);
  if (rowInside && *cachedRow != y) {
    rowCache.resize(static_cast<size_t>(srcW) * 3);
    // A failed read may have overwritten part of the cache. Marking it empty keeps a later line
    // from using it; the mark cannot match a real row, since `y` is below the 32-bit height.
    if (!src.row(y, rowCache.data())) {
      *cachedRow = UINT32_MAX;  // nothing valid is cached
      return false;
    }
    *cachedRow = y;
  }
  const size_t sampleBytes = g.bits == 16 ? 2 : 1;
  if (colour) {
    // Other colour lines: a 16-bit line of consecutive source pixels is the
    // row widened (no table applies to 16-bit samples); any other takes each
    // pixel from its source column, each channel through its table or one
    // that changes nothing.
    const int64_t* column = columns->at.data();
    if (columns->straight && rowInside && g.width > 0) {
      const uint8_t* from = &rowCache[static_cast<size_t>(column[0])];
      for (size_t k = 0; k < static_cast<size_t>(g.width) * 3; ++k) {
        // Multiplying by 257 repeats the byte in both halves, so the full range is reached
        // exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
        uint16_t v = static_cast<uint16_t>(from[k] * 257u);
        // Copied rather than stored through a uint16_t pointer, because `out` need not be aligned
        // for one.
        std::memcpy(out + 2 * k, &v, 2);  // host order
      }
      return true;
    }
    // Stands in for a missing table so that the loop looks up every channel without testing for
    // null at each pixel.
    uint8_t identity[256];
    for (int v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v);
    const uint8_t* lookUp[3];
    for (int c = 0; c < 3; ++c) lookUp[c] = table[c] ? table[c] : identity;
    static const uint8_t kWhite[3] = {255, 255, 255};
    // The width in a local: the stores below may alias anything the
    // geometry holds, which would read it again for every pixel.
    const uint32_t width = g.width;
    for (uint32_t i = 0; i < width; ++i) {
      // Above or below the image every pixel is outside, even where its column is valid. This test
      // also keeps the loop off the row cache, which holds another row or nothing at that point.
      const int64_t at = rowInside ? column[i] : -1;
      // White from outside the image still passes through the tables, so an inverting table turns
      // the margins black just as it would white paper.
      const uint8_t* rgb = at >= 0 ? &rowCache[static_cast<size_t>(at)] : kWhite;
      if (sampleBytes == 1) {
        uint8_t* o = out + static_cast<size_t>(i) * 3;
        o[0] = lookUp[0][rgb[0]];
        o[1] = lookUp[1][rgb[1]];
        o[2] = lookUp[2][rgb[2]];
      } else {
        uint8_t* o = out + static_cast<size_t>(i) * 6;
        for (int c = 0; c < 3; ++c) {
          uint16_t v = static_cast<uint16_t>(lookUp[c][rgb[c]] * 257u);
          std::memcpy(o + 2 * c, &v, 2);  // host order
        }
      }
    }
    return true;
  }
  // Needed because the loop only sets bits and never clears them; the buffer may still hold an
  // earlier line.
  if (g.mode == TAVRO_MODE_BW) std::memset(out, 0, g.bytesPerLine);
  // The general path, for grey, black and white, and colour with infrared. It works out each
  // pixel's column itself, by the same formula as ColumnsOf.
  for (uint32_t i = 0; i < g.width; ++i) {
    double sx = g.srcLeft + static_cast<double>(i) * dpi / g.resX;
    uint8_t rgb[3] = {255, 255, 255};
    if (rowInside && sx >= 0 && sx < srcW) std::memcpy(rgb, &rowCache[static_cast<size_t>(sx) * 3], 3);
    uint8_t samples[4];
    uint32_t n = 0;
    if (g.mode == TAVRO_MODE_COLOR) {
      for (int c = 0; c < 3; ++c) samples[n++] = table[c] ? table[c][rgb[c]] : rgb[c];
      // There is no infrared data in the source, so that sample is a constant full value and no
      // table is applied to it.
      if (g.samples == 4) samples[n++] = 255;
    } else {
      uint8_t grey;
      switch (g.greyChannel) {
        case TAVRO_GREY_RED: grey = rgb[0]; break;
        case TAVRO_GREY_BLUE: grey = rgb[2]; break;
        case TAVRO_GREY_GREEN: grey = rgb[1]; break;
        // Weighted sum in whole numbers, with 500 added to round. The weights total 1000, so white
        // stays 255; pure red gives (299 * 255 + 500) / 1000 = 76.
        default: grey = static_cast<uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u); break;
      }
      if (g.mode == TAVRO_MODE_BW) {
        // A set bit means black, with the leftmost pixel in the highest bit: pixel 10 is 0x80 >> 2
        // = 0x20 in byte 1. A threshold taken from the record is at most 255 and the test is
        // strict, so the white area outside the image stays white.
        if (grey < g.threshold) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        continue;
      }
      // Grey output uses the second (green) table whichever channel the grey value came from.
      samples[n++] = table[1] ? table[1][grey] : grey;
      if (g.samples == 2) samples[n++] = 255;
    }
    // Samples of a pixel lie side by side, so 16-bit grey with infrared puts pixel 3 at byte 3 * 2
    // * 2 = 12.
    uint8_t* at = out + static_cast<size_t>(i) * g.samples * sampleBytes;
    for (uint32_t k = 0; k < n; ++k) {
      if (sampleBytes == 1) {
        at[k] = samples[k];
      } else {
        uint16_t v = static_cast<uint16_t>(samples[k] * 257u);
        std::memcpy(at + 2 * k, &v, 2);  // host order
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

class StandInDevice {
 public:
  explicit StandInDevice(DeviceConfig c) : cfg(std::move(c)) {}

  // What an interface pointer handed to the host really points to. The function table pointer
  // comes first, where a caller of such an interface looks for it, and `dev` leads back to the
  // shared state.
  struct Obj {
    const void* vtbl;
    StandInDevice* dev;
  };

  // The device's own copy, and part of its live state: lamps, feeder pages and the user-ready
  // state are changed in it by the operations and keep their values across Close and Open.
  DeviceConfig cfg;
  // Taken by every operation before it touches the device and held until it returns, so calls
  // through different interfaces do not interleave.
  std::recursive_mutex mutex;
  // The host holds the addresses of these elements, so they must stay in place for as long as the
  // device exists.
  Obj objects[TAVRO_TABLE_ENTRIES] = {};
  // Calls so far by operation name, the count that the skip and times of a failure are measured
  // against.
  std::map<std::string, uint32_t> calls;

  bool opened = false, locked = false, scanning = false, transferring = false, jobOpen = false, reserved = false;
  uint32_t handle = 0;
  // Meaningful only while `gammaSet` is true; the tables stay in memory after a Close, but Open
  // clears the flag.
  uint8_t gammaTables[3][256] = {};
  bool gammaSet = false;
  // Fixed by a successful StartScan and used for every line of that scan.
  ScanGeometry geometry;
  // Opened by the first GetBufferInfo or StartScan that needs it, kept between scans and released
  // by Close.
  std::unique_ptr<PixelSource> image;
  uint16_t imageMethod = 0;  // the scan method `image` was opened for
  bool imageShared = false;  // `image` is the one image of every source
  // Read progress: whole lines handed out, bytes already handed out of the current line, and the
  // line at which the page ends. A non-zero `lineOffset` means that `line` holds a rendered line
  // with bytes still to deliver.
  uint32_t linesDone = 0, lineOffset = 0, lineLimit = 0;
  std::vector<uint8_t> line, rowCache;
  // UINT32_MAX means that `rowCache` holds no row.
  uint32_t cachedRow = UINT32_MAX;
  uint32_t feedOption = 0, compressionType = 1, lampTimeout = 0;

  // Counts the call, writes it to the call log, and applies an injected
  // failure. True when the call is to fail with *hr and *status set.
  bool inject(const char* op, int32_t* hr, uint32_t* status) {
    // Takes the count before this call, so the first call is number 0. Counting happens whether or
    // not a failure is configured.
    uint32_t n = calls[op]++;
    if (!cfg.callLogPath.empty()) {
      // Opened for append and closed again at each call, so lines go to the end of the file and
      // can be read while the device runs. O_NOFOLLOW refuses a path whose last part is a symbolic
      // link. A log that cannot be opened or written does not affect the call.
      int fd = ::open(cfg.callLogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        std::string text = std::string(op) + "\n";
        ssize_t w = ::write(fd, text.data(), text.size());
        (void)w;
        ::close(fd);
      }
    }
    auto it = cfg.failures.find(op);
    if (it == cfg.failures.end()) return false;
    const Failure& f = it->second;
    // With skip 2 and times 1, calls 0 and 1 pass, call 2 fails and call 3 passes again. A
    // negative `times` fails every call from `skip` onward.
    if (n < f.skip) return false;
    if (f.times >= 0 && n >= f.skip + static_cast<uint32_t>(f.times)) return false;
    *hr = f.result;
    if (status) *status = f.status;
    return true;
  }

  // Says on standard error why the image fails, once for each reason.
  std::string told;
  // Compares with the last text only: the same reason twice in a row prints once, while a
  // different reason in between lets the first be printed again. An empty reason gets a general
  // sentence.
  void tell(const std::string& why) {
    const std::string text = why.empty() ? "the image cannot be served" : why;
    if (text == told) return;
    told = text;
    std::fprintf(stderr, "%s: %s\n", cfg.name.c_str(), text.c_str());
  }

  // Appends "op text" to the payload log, so a test can read what a table
  // sending call carried.
  void payload(const char* op, const std::string& text) {
    if (cfg.payloadLogPath.empty()) return;
    int fd = ::open(cfg.payloadLogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string line = std::string(op) + " " + text + "\n";
    ssize_t w = ::write(fd, line.data(), line.size());
    (void)w;
    ::close(fd);
  }
  // Two lowercase digits per byte, high half first: 0x3F becomes "3f".
  static std::string hex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      out += digits[data[i] >> 4];
      out += digits[data[i] & 15];
    }
    return out;
  }
};

namespace {

using Dev = StandInDevice;

// `self` must be a pointer that FillTable put in the interface table; the cast is unchecked. Every
// interface of a device ends up at the same StandInDevice this way.
Dev* D(void* self) { return static_cast<Dev::Obj*>(self)->dev; }

// Failures are reported twice, as a detailed status code and as a result value; the general
// failure result is used unless the caller names a more precise one.
int32_t Fail(uint32_t* status, uint32_t code, int32_t hr = TAVRO_E_FAIL) {
  if (status) *status = code;
  return hr;
}
int32_t Ok(uint32_t* status) {
  if (status) *status = TAVRO_STATUS_OK;
  return TAVRO_S_OK;
}

// The common opening of every operation taking a handle.
#define BEGIN(name)                                                     \
  if (!status) return TAVRO_E_POINTER;                                  \
  Dev* dev = D(self);                                                   \
  std::lock_guard<std::recursive_mutex> guard(dev->mutex);              \
  {                                                                     \
    int32_t injected = 0;                                               \
    if (dev->inject(name, &injected, status)) return injected;          \
  }                                                                     \
  if (!dev->opened) return Fail(status, TAVRO_STATUS_NOT_READY);        \
  if (handle != dev->handle) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG)

// The image a scan with the parameter record `params` reads: the one its
// source serves when the configuration names one, else the one image of
// every source; opened when none is open for that source. Null, with the
// reason in why, when there is none.
PixelSource* ImageFor(Dev* dev, const uint8_t* params, std::string* why) {
  const uint16_t method = tavro_get_u16(params, TAVRO_SP_SCAN_METHOD);
  // The usual GetBufferInfo followed by StartScan therefore opens the file once. The returned
  // pointer is borrowed: it dies when another image replaces this one or at Close.
  if (dev->image && dev->imageMethod == method) return dev->image.get();
  why->clear();
  std::unique_ptr<PixelSource> own;
  if (dev->cfg.openSourceImage) own = dev->cfg.openSourceImage(method, why);
  // A reason without an image means that the source has its own image but it could not be opened.
  // That ends here with null instead of falling back to the shared image, which would hide the
  // error. No image and no reason means that the source has none of its own.
  if (own || !why->empty()) {
    dev->image = std::move(own);
    dev->imageShared = false;
  } else if (!dev->image || !dev->imageShared) {
    // Reached only if the shared image is not already open, so moving between sources without
    // images of their own keeps it. Without an opener the result is null and `why` stays empty,
    // which tell() covers with its general sentence.
    dev->image = dev->cfg.openImage ? dev->cfg.openImage(why) : nullptr;
    dev->imageShared = true;
  }
  // Recorded after a failure too, which does no harm: the early return also needs an open image,
  // so the next call tries again.
  dev->imageMethod = method;
  return dev->image.get();
}

// Copies as much as fits and zeroes the rest, so host and device may disagree on a record's size:
// a 20-byte record read into 32 bytes ends in 12 zeros, and a request for 8 gets the first 8. A
// record left empty in the configuration reads as all zeros with success.
int32_t CopyRecord(const Record& from, uint8_t* to, uint32_t size, uint32_t* status) {
  if (!to) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), std::min<size_t>(size, from.size()));
  return Ok(status);
}

// --- IScanner --------------------------------------------------------------

int32_t ScOpen(void* self, const wchar_t* name, uint32_t ioType, uint32_t* handleOut, uint32_t* status) {
  // Without somewhere to put a status the call returns at once, before it is counted or logged.
  if (!status) return TAVRO_E_POINTER;
  Dev* dev = D(self);
  std::lock_guard<std::recursive_mutex> guard(dev->mutex);
  int32_t injected = 0;
  if (dev->inject("Open", &injected, status)) return injected;
  (void)name;
  (void)ioType;
  if (!handleOut) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // One session at a time: a second Open fails until Close and leaves the first session untouched.
  if (dev->opened) return Fail(status, TAVRO_STATUS_IN_USE);
  dev->opened = true;
  dev->handle = 1;
  // Tables sent in an earlier session must not colour this one.
  dev->gammaSet = false;
  *handleOut = dev->handle;
  return Ok(status);
}

int32_t ScClose(void* self, uint32_t handle, uint32_t* status) {
  // BEGIN declares `dev` and the lock guard in the function's own scope, so the lock is held until
  // return. It counts the call and applies an injected failure before it checks that the scanner
  // is open and the handle matches, so even calls on a closed scanner appear in the log and can be
  // made to fail.
  BEGIN("Close");
  dev->opened = dev->locked = dev->scanning = dev->transferring = false;
  // The next session opens the image again and so sees a file that was replaced in the meantime.
  dev->image.reset();
  return Ok(status);
}

int32_t ScLock(void* self, uint32_t handle, uint16_t mode, uint32_t timeoutMs, uint32_t* status) {
  BEGIN("Lock");
  (void)mode;
  (void)timeoutMs;
  dev->locked = true;
  return Ok(status);
}

int32_t ScUnlock(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("Unlock");
  dev->locked = false;
  return Ok(status);
}

int32_t ScGetLampStatus(void* self, uint32_t handle, uint8_t* lit, uint32_t* status) {
  BEGIN("GetLampStatus");
  if (!lit) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *lit = dev->cfg.flatbedLampOn ? 1 : 0;
  return Ok(status);
}

int32_t ScLampOn(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("LampOn");
  // The flatbed and XPA lamps exclude each other; XpaLampOn makes the opposite switch.
  dev->cfg.flatbedLampOn = true;
  dev->cfg.xpaLampOn = false;
  return Ok(status);
}

int32_t ScGetCapabilities(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("GetCapabilities");
  return CopyRecord(dev->cfg.scannerCaps, record, size, status);
}

int32_t ScGetBufferInfo(void* self, uint32_t handle, const uint8_t* params, uint8_t* info, uint32_t infoSize,
                        uint32_t* status) {
  BEGIN("GetBufferInfo");
  if (!params || !info || infoSize < TAVRO_BUFFER_INFO_SIZE) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  ScanGeometry g;
  std::string why;
  // May open the image, since the geometry depends on its dpi. The geometry goes into a local, so
  // asking for sizes does not change that of a running scan.
  PixelSource* image = ImageFor(dev, params, &why);
  if (!image) {
    dev->tell(why);
    return Fail(status, TAVRO_STATUS_NOT_FOUND);
  }
  if (!ComputeGeometry(params, image->dpi(), &g, &why)) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  // Cleared over the caller's whole size, so bytes past the three fields written here read as
  // zero.
  std::memset(info, 0, infoSize);
  tavro_put_u32(info, TAVRO_BI_WIDTH, g.width);
  tavro_put_u32(info, TAVRO_BI_HEIGHT, g.height);
  tavro_put_u32(info, TAVRO_BI_BYTES_PER_LINE, g.bytesPerLine);
  return Ok(status);
}

int32_t ScCalibrate(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("Calibrate");
  return Ok(status);
}

int32_t ScFinishInitialization(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("FinishInitialization");
  return Ok(status);
}

int32_t ScStartScan(void* self, uint32_t handle, const uint8_t* params, uint32_t* status) {
  BEGIN("StartScan");
  if (!params) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  std::string why;
  PixelSource* image = ImageFor(dev, params, &why);
  if (!image) {
    dev->tell(why);
    return Fail(status, TAVRO_STATUS_NOT_FOUND);
  }
  ScanGeometry g;
  if (!ComputeGeometry(params, image->dpi(), &g, &why)) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  // Nothing of the scan state has been changed before this point, so a rejected record leaves the
  // earlier geometry and progress as they were.
  dev->geometry = g;
  dev->scanning = true;
  dev->transferring = false;
  dev->linesDone = 0;
  dev->lineOffset = 0;
  // A configured limit ends the page early only when it is below the height: 100 lines of 1275
  // stop at 100, while 0 or 2000 leave all 1275.
  dev->lineLimit = dev->cfg.endOfPageAfterLines && dev->cfg.endOfPageAfterLines < g.height ? dev->cfg.endOfPageAfterLines
                                                                                          : g.height;
  // Sized for one line, because ReadScanData renders here any line that the caller's buffer cuts.
  dev->line.assign(g.bytesPerLine, 0);
  // The image may have been replaced since the last scan, and a row cached from the old one would
  // pass for a row of the new.
  dev->cachedRow = UINT32_MAX;
  return Ok(status);
}

int32_t ScSetGamma(void* self, uint32_t handle, uint32_t size, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                   uint32_t* status) {
  BEGIN("SetGamma");
  if (!r || !g || !b) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // The entry count comes from the capabilities record, the one the host reads too; a record too
  // short to hold the field counts as 256.
  uint32_t entries = dev->cfg.scannerCaps.size() >= TAVRO_SCANNER_CAPS_SIZE
                         ? tavro_get_u32(dev->cfg.scannerCaps.data(), TAVRO_SC_GAMMA_ENTRIES)
                         : 256;
  if (size != entries) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  // Rendering looks up 8-bit samples, so only 256-entry tables can be applied. Another size that
  // matches the capabilities is accepted, but the tables used so far stay in force.
  if (size == 256) {
    std::memcpy(dev->gammaTables[0], r, 256);
    std::memcpy(dev->gammaTables[1], g, 256);
    std::memcpy(dev->gammaTables[2], b, 256);
    dev->gammaSet = true;
  }
  return Ok(status);
}

int32_t ScStartTransfer(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("StartTransfer");
  if (!dev->scanning) return Fail(status, TAVRO_STATUS_NOT_READY);
  dev->transferring = true;
  return Ok(status);
}

// Fills the buffer with consecutive line bytes, whatever its size. With 300-byte lines and a
// 700-byte buffer, the first read delivers two lines and 100 bytes of the third; the second starts
// with the remaining 200 bytes of it.
int32_t ScReadScanData(void* self, uint32_t handle, uint8_t* data, uint32_t bytes, uint32_t* got, uint32_t* status) {
  BEGIN("ReadScanData");
  if (!data || !got) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *got = 0;
  if (!dev->scanning) return Fail(status, TAVRO_STATUS_NOT_READY);
  const ScanGeometry& g = dev->geometry;
  // Null entries mean no table, so until SetGamma succeeds in this session samples pass unchanged.
  const uint8_t* gamma[3] = {nullptr, nullptr, nullptr};
  if (dev->gammaSet)
    for (int c = 0; c < 3; ++c) gamma[c] = dev->gammaTables[c];
  uint32_t done = 0;
  while (done < bytes && dev->linesDone < dev->lineLimit) {
    // A whole line that fits is rendered where it is read; a line the
    // buffer cuts is rendered aside and handed out in pieces.
    const bool whole = dev->lineOffset == 0 && bytes - done >= g.bytesPerLine;
    // A row the image cannot give (the file was cut short or cannot be read
    // any more) ends the scan with an error; nothing is made up in its place.
    if (dev->lineOffset == 0 && !RenderLine(*dev->image, g, dev->linesDone, gamma, dev->rowCache, &dev->cachedRow,
                                            whole ? data + done : dev->line.data())) {
      *got = done;
      // Later reads then report that the scanner is not ready instead of trying the row again.
      // `*got` still counts the bytes delivered before the bad row.
      dev->scanning = false;
      dev->tell(dev->image->failure());
      return Fail(status, TAVRO_STATUS_COMMUNICATION_FAILED);
    }
    // The smaller of the room left in the buffer and what is left of the line. For a whole line
    // that is the full line, already in place, so only a cut line needs the copy.
    uint32_t n = std::min(bytes - done, g.bytesPerLine - dev->lineOffset);
    if (!whole) std::memcpy(data + done, dev->line.data() + dev->lineOffset, n);
    done += n;
    dev->lineOffset += n;
    // Only a line delivered to its last byte counts as done. Resetting the offset makes the next
    // round render a new line.
    if (dev->lineOffset == g.bytesPerLine) {
      dev->lineOffset = 0;
      ++dev->linesDone;
    }
  }
  *got = done;
  // A page cut short reports its end together with its last data, so `*got` may be non-zero here;
  // further reads repeat the status with no bytes.
  if (dev->linesDone >= dev->lineLimit && dev->lineLimit < g.height) {
    *status = TAVRO_STATUS_END_OF_PAGE;
    return TAVRO_S_OK;
  }
  // A full page ends differently: the read that delivers its last bytes returns plain success, and
  // the one after it finds nothing left and reports the end.
  if (done == 0) {
    *status = TAVRO_STATUS_END_OF_PAGE;
    return TAVRO_S_OK;
  }
  return Ok(status);
}

int32_t ScEndScan(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("EndScan");
  dev->scanning = dev->transferring = false;
  // The feeder stops being ready only once the page just scanned was the last one. The image stays
  // open for the next page.
  if (dev->cfg.adfPages == 0) dev->cfg.adfReady = false;
  return Ok(status);
}

// Filled by position, so the order must match the members of TavroScannerVtbl; it differs from the
// order in which the functions are defined above.
const TavroScannerVtbl kScanner = {ScOpen,        ScClose,     ScLock,      ScUnlock,  ScGetLampStatus,
                                   ScLampOn,      ScStartTransfer, ScGetCapabilities, ScGetBufferInfo,
                                   ScCalibrate,   ScFinishInitialization, ScStartScan, ScSetGamma,
                                   ScReadScanData, ScEndScan};

// --- ADF ---------------------------------------------------------------------

int32_t AdfReady(void* self, uint32_t handle, uint8_t* ready, uint32_t* status) {
  BEGIN("ADFReady");
  if (!ready) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *ready = dev->cfg.adfReady && dev->cfg.adfPages > 0 ? 1 : 0;
  return Ok(status);
}
int32_t AdfCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ADFGetCapabilities");
  return CopyRecord(dev->cfg.adfCaps, record, size, status);
}
int32_t AdfSetFeedOption(void* self, uint32_t handle, uint32_t option, uint32_t* status) {
  BEGIN("ADFSetFeedOption");
  // Any other value is refused and the option set before stays in force.
  if (option != 17 && option != 4 && option != 2) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  dev->feedOption = option;
  return Ok(status);
}
int32_t AdfEndUse(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("ADFEndUse");
  return Ok(status);
}
int32_t AdfPaperFeed(void* self, uint32_t handle, uint32_t* length, uint32_t* status) {
  BEGIN("ADFPaperFeed");
  if (!length) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // With two pages configured, two feeds succeed and the third reports an empty feeder. The count
  // belongs to the configuration, so closing and opening the scanner does not refill it.
  if (dev->cfg.adfPages == 0) return Fail(status, TAVRO_STATUS_ADF_EMPTY);
  --dev->cfg.adfPages;
  *length = dev->cfg.adfPageLength;
  return Ok(status);
}
// Slots are positional, and null marks an operation that this device does not provide; calling
// through one would be a jump to a null address.
const TavroADFVtbl kADF = {nullptr, nullptr, AdfReady, AdfCaps, AdfSetFeedOption, AdfEndUse, AdfPaperFeed};

// --- XPA ---------------------------------------------------------------------

int32_t XpaCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("XPAGetCapabilities");
  return CopyRecord(dev->cfg.xpaCaps, record, size, status);
}
int32_t XpaLampOn(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("XPALampOn");
  dev->cfg.xpaLampOn = true;
  dev->cfg.flatbedLampOn = false;
  return Ok(status);
}
const TavroXPAVtbl kXPA = {XpaCaps, nullptr, XpaLampOn};

int32_t Xpa2LampStatus(void* self, uint32_t handle, uint8_t* lit, uint32_t* status) {
  BEGIN("GetXPALampStatus");
  if (!lit) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *lit = dev->cfg.xpaLampOn ? 1 : 0;
  return Ok(status);
}
const TavroXPA2Vtbl kXPA2 = {nullptr, nullptr, nullptr, nullptr, Xpa2LampStatus};

// --- NVRAM -------------------------------------------------------------------

int32_t NvInfo(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("NVRAMGetInfo");
  return CopyRecord(dev->cfg.nvramInfo, record, size, status);
}
int32_t NvRead(void* self, uint32_t handle, uint32_t offset, uint32_t length, uint8_t* buffer, uint32_t* read,
               uint32_t* status) {
  BEGIN("NVRAMRead");
  if (!buffer || !read) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *read = 0;
  const Record& data = dev->cfg.nvramData;
  // Has to precede the subtraction, which would wrap around for an offset past the end. An offset
  // equal to the size is allowed and reads 0 bytes.
  if (offset > data.size()) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  // A read over the end is shortened: with 256 bytes stored, offset 250 and length 20 give 6,
  // which `*read` reports.
  uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(data.size() - offset));
  std::memcpy(buffer, data.data() + offset, n);
  *read = n;
  return Ok(status);
}
const TavroNVRAMVtbl kNVRAM = {NvInfo, nullptr, NvRead};

int32_t NvwCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("NVRAMWrapperGetCapabilities");
  return CopyRecord(dev->cfg.nvramCaps, record, size, status);
}
int32_t NvwReadItem(void* self, uint32_t handle, uint32_t item, uint32_t* value, uint32_t* status) {
  BEGIN("NVRAMReadItem");
  if (!value) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  auto it = dev->cfg.nvramItems.find(item);
  // An item missing from the configuration counts as one the device does not have; `*value` is not
  // written.
  if (it == dev->cfg.nvramItems.end()) return Fail(status, TAVRO_STATUS_NOT_IMPLEMENTED);
  *value = it->second;
  return Ok(status);
}
const TavroNVRAMWrapperVtbl kNVRAMWrapper = {NvwCaps, NvwReadItem};

// --- Front panel, lamp time-out, matrix, properties ---------------------------

int32_t FpCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("FrontPanelGetCapabilities");
  return CopyRecord(dev->cfg.frontPanelCaps, record, size, status);
}
int32_t FpSetText(void* self, uint32_t handle, uint32_t which, const wchar_t* text, uint32_t bytes, uint32_t* status) {
  BEGIN("FrontPanelSetText");
  (void)which;
  (void)bytes;
  if (!text) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  return Ok(status);
}
const TavroFrontPanelVtbl kFrontPanel = {FpCaps, nullptr, nullptr, nullptr, nullptr, FpSetText};

int32_t LtSet(void* self, uint32_t handle, uint32_t value, uint32_t* status) {
  BEGIN("SetLampTimeout");
  dev->lampTimeout = value;
  return Ok(status);
}
const TavroLampTimeoutVtbl kLampTimeout = {LtSet};

int32_t HmCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("HWMatrixGetCapabilities");
  return CopyRecord(dev->cfg.hwMatrixCaps, record, size, status);
}
int32_t HmSet(void* self, uint32_t handle, const double* nine, uint32_t* status) {
  BEGIN("HWMatrixSetMatrix");
  if (!nine) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  {
    std::string text;
    char v[40];
    for (int i = 0; i < 9; ++i) {
      // 17 significant digits are enough to read back the same double. The comma goes before every
      // number but the first, so an identity matrix is logged as 1,0,0,0,1,0,0,0,1.
      std::snprintf(v, sizeof v, i ? ",%.17g" : "%.17g", nine[i]);
      text += v;
    }
    dev->payload("HWMatrixSetMatrix", text);
  }
  return Ok(status);
}
const TavroHWMatrixVtbl kHWMatrix = {HmCaps, nullptr, HmSet};

int32_t HpString(void* self, uint32_t handle, const wchar_t* key, wchar_t** value, uint32_t* status) {
  BEGIN("GetStringProperty");
  if (!key || !value) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *value = nullptr;
  auto it = dev->cfg.stringProperties.find(key);
  if (it == dev->cfg.stringProperties.end()) return Fail(status, TAVRO_STATUS_NOT_IMPLEMENTED);
  // Counts wide characters including the terminator: "abc" needs 4.
  size_t n = it->second.size() + 1;
  // The string is a fresh malloc block that passes to the caller, to be released with free. It
  // does not point into the configuration, so it outlives the device.
  auto* copy = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
  if (!copy) return Fail(status, TAVRO_STATUS_NO_MEMORY, TAVRO_E_OUTOFMEMORY);
  std::wmemcpy(copy, it->second.c_str(), n);
  *value = copy;
  return Ok(status);
}
int32_t HpNumber(void* self, uint32_t handle, const wchar_t* key, int32_t* value, uint32_t* status) {
  BEGIN("GetNumberProperty");
  if (!key || !value) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  auto it = dev->cfg.numberProperties.find(key);
  if (it == dev->cfg.numberProperties.end()) return Fail(status, TAVRO_STATUS_NOT_IMPLEMENTED);
  *value = it->second;
  return Ok(status);
}
const TavroHWPropertyVtbl kHWProperty = {HpString, HpNumber};

int32_t CvCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ConvolutionGetCapabilities");
  return CopyRecord(dev->cfg.convolutionCaps, record, size, status);
}
int32_t CvSet(void* self, uint32_t handle, const uint8_t* kernels, uint32_t size, uint32_t* status) {
  BEGIN("ConvolutionSetKernels");
  if (!kernels) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  dev->payload("ConvolutionSetKernels", Dev::hex(kernels, size));
  return Ok(status);
}
const TavroConvolutionVtbl kConvolution = {CvCaps, CvSet};

int32_t DiCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("DitherGetCapabilities");
  return CopyRecord(dev->cfg.ditherCaps, record, size, status);
}
int32_t DiSet(void* self, uint32_t handle, const uint8_t* thresholds, uint32_t* status) {
  BEGIN("DitherSetMatrix");
  if (!thresholds) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // The call carries no size, so `thresholds` must point to at least 256 bytes.
  dev->payload("DitherSetMatrix", Dev::hex(thresholds, 256));
  return Ok(status);
}
const TavroDitherVtbl kDither = {DiCaps, DiSet};

// --- Compression ---------------------------------------------------------------

int32_t CoCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("CompressionGetCapabilities");
  return CopyRecord(dev->cfg.compressionCaps, record, size, status);
}
int32_t CoSetType(void* self, uint32_t handle, uint32_t type, uint32_t* status) {
  BEGIN("CompressionSetType");
  dev->compressionType = type;
  return Ok(status);
}
int32_t CoSetLongevity(void* self, uint32_t handle, uint32_t longevity, uint32_t* status) {
  BEGIN("CompressionSetLongevity");
  (void)longevity;
  return Ok(status);
}
int32_t CoSetLevel(void* self, uint32_t handle, uint32_t which, uint32_t level, uint32_t* status) {
  BEGIN("CompressionSetLevel");
  (void)which;
  (void)level;
  return Ok(status);
}
const TavroCompressionVtbl kCompression = {CoCaps, CoSetType, CoSetLongevity, CoSetLevel};

// --- Second ADF, ADF status, job reservation -------------------------------------

int32_t A2Caps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ADF2GetCapabilities");
  return CopyRecord(dev->cfg.adf2Caps, record, size, status);
}
int32_t A2Duplex(void* self, uint32_t handle, uint8_t* enabled, uint32_t* status) {
  BEGIN("ADF2DuplexEnabled");
  if (!enabled) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *enabled = dev->cfg.duplexEnabled ? 1 : 0;
  return Ok(status);
}
int32_t A2StartJob(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("ADF2StartJob");
  dev->jobOpen = true;
  return Ok(status);
}
int32_t A2EndJob(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("ADF2EndJob");
  dev->jobOpen = false;
  return Ok(status);
}
const TavroADF2Vtbl kADF2 = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             A2Caps,  A2Duplex, nullptr, A2StartJob, A2EndJob};

int32_t AsCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ADFStatusGetCapabilities");
  return CopyRecord(dev->cfg.adfStatusCaps, record, size, status);
}
int32_t AsJam(void* self, uint32_t handle, uint32_t* code, uint32_t* status) {
  BEGIN("ADFJamDetail");
  if (!code) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *code = dev->cfg.jamDetail;
  return Ok(status);
}
// Sets members by name on a zeroed table, so the slots in between are null without being counted
// out by position.
TavroADFStatusVtbl MakeAdfStatus() {
  TavroADFStatusVtbl v{};
  v.GetCapabilities = AsCaps;
  v.JamDetail = AsJam;
  return v;
}
const TavroADFStatusVtbl kADFStatus = MakeAdfStatus();

int32_t JrReserve(void* self, uint32_t handle, uint32_t flags, uint32_t* status) {
  BEGIN("JobReserveHW");
  (void)flags;
  dev->reserved = true;
  return Ok(status);
}
int32_t JrRelease(void* self, uint32_t handle, uint32_t* status) {
  BEGIN("JobReleaseHW");
  dev->reserved = false;
  return Ok(status);
}
int32_t JrGetState(void* self, uint32_t handle, uint32_t* state, uint32_t* status) {
  BEGIN("GetUserReadyState");
  if (!state) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *state = dev->cfg.userReadyState;
  return Ok(status);
}
int32_t JrSetState(void* self, uint32_t handle, uint32_t state, uint32_t* status) {
  BEGIN("SetUserReadyToScanState");
  // Overwrites the configured start value, so JrGetState returns what the host last set.
  dev->cfg.userReadyState = state;
  return Ok(status);
}
const TavroJobReserveVtbl kJobReserve = {JrReserve, JrRelease, JrGetState, JrSetState};

// --- SPF, templates, resolutions, events ------------------------------------------

int32_t SpfInfo(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("SPFGetInfo");
  return CopyRecord(dev->cfg.spfInfo, record, size, status);
}
int32_t SpfRead(void* self, uint32_t handle, uint32_t size, uint8_t* buffer, uint32_t* status) {
  BEGIN("SPFReadData");
  if (!buffer) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // Unlike NvRead, a request for more than is stored fails as a whole instead of being shortened.
  if (size > dev->cfg.spfData.size()) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  std::memcpy(buffer, dev->cfg.spfData.data(), size);
  return Ok(status);
}
const TavroSPFVtbl kSPF = {SpfInfo, SpfRead};

int32_t TpHeader(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("XPATemplateGetHeader");
  return CopyRecord(dev->cfg.templateHeader, record, size, status);
}
int32_t TpTemplate(void* self, uint32_t handle, uint32_t index, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("XPATemplateGetTemplate");
  if (index >= dev->cfg.templates.size()) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  return CopyRecord(dev->cfg.templates[index], record, size, status);
}
int32_t TpKind(void* self, uint32_t handle, uint32_t kind, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("XPATemplateGetKind");
  auto it = dev->cfg.templateKinds.find(kind);
  // Kinds are looked up by number in a map, so they may have gaps; templates, by contrast, are
  // numbered from 0 without any.
  if (it == dev->cfg.templateKinds.end()) return Fail(status, TAVRO_STATUS_NOT_IMPLEMENTED);
  return CopyRecord(it->second, record, size, status);
}
TavroXPATemplateVtbl MakeTemplate() {
  TavroXPATemplateVtbl v{};
  v.GetHeader = TpHeader;
  v.GetTemplate = TpTemplate;
  v.GetTemplateKind = TpKind;
  return v;
}
const TavroXPATemplateVtbl kXPATemplate = MakeTemplate();

int32_t TsSelect(void* self, uint32_t handle, uint32_t index, uint32_t* status) {
  BEGIN("XPATemplateSelect");
  (void)index;
  return Ok(status);
}
TavroXPATemplateSelectVtbl MakeTemplateSelect() {
  TavroXPATemplateSelectVtbl v{};
  v.Select = TsSelect;
  return v;
}
const TavroXPATemplateSelectVtbl kXPATemplateSelect = MakeTemplateSelect();

int32_t RcList(void* self, uint32_t handle, uint32_t source, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ResCCDGetList");
  // `source` indexes the configured lists directly, so only 0 to 3 may pass.
  if (source > 3) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  return CopyRecord(dev->cfg.resCCD[source], record, size, status);
}
const TavroResolutionVtbl kResCCD = {RcList};

int32_t RsList(void* self, uint32_t handle, uint32_t source, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("ResolutionGetList");
  if (source > 3) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_INVALIDARG);
  return CopyRecord(dev->cfg.resolution[source], record, size, status);
}
// The same table type as kResCCD with a different function behind it: the two interfaces look
// alike to the host but answer from separate lists.
const TavroResolutionVtbl kResolution = {RsList};

int32_t EvCaps(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status) {
  BEGIN("EventGetCapabilities");
  return CopyRecord(dev->cfg.eventCaps, record, size, status);
}
int32_t EvCancel(void* self, uint32_t handle, uint32_t event, uint32_t* status) {
  BEGIN("EventCancel");
  (void)event;
  // Whatever the event number, the scan stops, and the next ReadScanData reports that the scanner
  // is not ready.
  dev->scanning = false;
  return Ok(status);
}
// Accepts the subscription but does not keep the sink, so no event is ever sent to it.
int32_t EvSubscribe(void* self, uint32_t handle, void* sink, uint32_t mask, uint32_t* status) {
  BEGIN("EventSubscribe");
  (void)sink;
  (void)mask;
  return Ok(status);
}
int32_t EvUnsubscribe(void* self, uint32_t handle, uint32_t mask, uint32_t* status) {
  BEGIN("EventUnsubscribe");
  (void)mask;
  return Ok(status);
}
const TavroEventNotifyVtbl kEventNotify = {EvCaps, EvCancel, EvSubscribe, EvUnsubscribe};

// --- Front-panel buttons ------------------------------------------------------
// Answered whether or not the scanner was opened: a host polls the buttons
// with only the bundle loaded. Each call is counted, so a test reads the
// acknowledgements in the call log.

#define BEGIN_UNOPENED(name)                                            \
  if (!status) return TAVRO_E_POINTER;                                  \
  Dev* dev = D(self);                                                   \
  std::lock_guard<std::recursive_mutex> guard(dev->mutex);              \
  {                                                                     \
    int32_t injected = 0;                                               \
    if (dev->inject(name, &injected, status)) return injected;          \
  }                                                                     \
  (void)handle

int32_t BtCount(void* self, uint32_t handle, uint16_t* count, uint32_t* status) {
  BEGIN_UNOPENED("ButtonsGetCount");
  if (!count) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  *count = dev->cfg.buttonCount;
  return Ok(status);
}
int32_t BtStatus(void* self, uint32_t handle, uint8_t count, uint8_t* buttons, uint32_t* status) {
  BEGIN_UNOPENED("ButtonsGetStatus");
  if (!buttons) return Fail(status, TAVRO_STATUS_BAD_ARGUMENT, TAVRO_E_POINTER);
  // Writes exactly `count` bytes, the caller's buffer size.
  std::memset(buttons, 0, count);
  // Buttons are numbered from 1, bytes from 0: with 1 and 3 pressed and a count of 4 the result is
  // 1, 0, 1, 0. Numbers beyond the caller's buffer or the configured button count are passed over.
  for (uint16_t b : dev->cfg.pressedButtons)
    if (b >= 1 && b <= count && b <= dev->cfg.buttonCount) buttons[b - 1] = 1;
  return Ok(status);
}
int32_t BtAcknowledge(void* self, uint32_t handle, uint32_t* status) {
  // Only the count and the log entry change; a configured button stays pressed in the next
  // BtStatus.
  BEGIN_UNOPENED("ButtonsAcknowledge");
  return Ok(status);
}
const TavroButtonsVtbl kButtons = {BtCount, nullptr, BtStatus, nullptr, BtAcknowledge};

// Null for an index that has no table here, which FillTable turns into an empty entry.
const void* VtblFor(int index) {
  switch (index) {
    case TAVRO_IF_SCANNER: return &kScanner;
    case TAVRO_IF_BUTTONS: return &kButtons;
    case TAVRO_IF_ADF: return &kADF;
    case TAVRO_IF_XPA: return &kXPA;
    case TAVRO_IF_XPA2: return &kXPA2;
    case TAVRO_IF_NVRAM: return &kNVRAM;
    case TAVRO_IF_NVRAM_WRAPPER: return &kNVRAMWrapper;
    case TAVRO_IF_FRONT_PANEL: return &kFrontPanel;
    case TAVRO_IF_LAMP_TIMEOUT: return &kLampTimeout;
    case TAVRO_IF_HW_MATRIX: return &kHWMatrix;
    case TAVRO_IF_HW_PROPERTY: return &kHWProperty;
    case TAVRO_IF_CONVOLUTION: return &kConvolution;
    case TAVRO_IF_DITHER: return &kDither;
    case TAVRO_IF_COMPRESSION: return &kCompression;
    case TAVRO_IF_ADF2: return &kADF2;
    case TAVRO_IF_ADF_STATUS: return &kADFStatus;
    case TAVRO_IF_JOB_RESERVE: return &kJobReserve;
    case TAVRO_IF_SPF: return &kSPF;
    case TAVRO_IF_XPA_TEMPLATE: return &kXPATemplate;
    case TAVRO_IF_RES_CCD: return &kResCCD;
    case TAVRO_IF_EVENT_NOTIFY: return &kEventNotify;
    case TAVRO_IF_XPA_TEMPLATE_SELECT: return &kXPATemplateSelect;
    case TAVRO_IF_RESOLUTION: return &kResolution;
    default: return nullptr;
  }
}

}  // namespace

// The caller owns the result and ends it with DestroyDevice, after which every interface pointer
// taken from it is invalid.
StandInDevice* CreateDevice(DeviceConfig config) { return new StandInDevice(std::move(config)); }
void DestroyDevice(StandInDevice* device) { delete device; }

void FillTable(StandInDevice* dev, TavroInterfaceTable* table) {
  std::memset(table, 0, sizeof *table);
  for (int i = 0; i < TAVRO_TABLE_ENTRIES; ++i) {
    const void* vtbl = VtblFor(i);
    // The scanner interface is present whatever the configuration says; each other one needs both
    // a function table and its flag. Skipped entries stay null from the memset.
    if (!vtbl || !(dev->cfg.hasInterface[i] || i == TAVRO_IF_SCANNER)) continue;
    dev->objects[i].vtbl = vtbl;
    dev->objects[i].dev = dev;
    // Points into the device itself, so nothing has to be freed for a table, and filling another
    // one for the same device gives the same pointers.
    table->entry[i] = &dev->objects[i];
  }
}

int32_t OpenBundleDevice(BundleDevice& bundle, DeviceConfig (*build)(), TavroInterfaceTable* table) {
  if (!table) return TAVRO_E_POINTER;
  // Only the first opener runs `build`. Later ones share the device with everything already done
  // to it, such as lamps switched or pages fed.
  if (!bundle.device) bundle.device = CreateDevice(build());
  ++bundle.opens;
  FillTable(bundle.device, table);
  return TAVRO_S_OK;
}

void CloseBundleDevice(BundleDevice& bundle) {
  // Two opens need two closes: the first brings the count to 1 and returns, the second brings it
  // to 0 and destroys the device. With a count already at 0 it is not lowered, and deleting a null
  // device does nothing.
  if (bundle.opens > 0 && --bundle.opens > 0) return;
  DestroyDevice(bundle.device);
  // Makes the next OpenBundleDevice build a new device from a fresh configuration.
  bundle.device = nullptr;
}

}  // namespace vxbundle
