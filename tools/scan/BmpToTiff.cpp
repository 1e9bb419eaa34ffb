/*
 * Turns an uncompressed bitmap into a TIFF by pulling strips of rows through a two-stage chain.
 * BmpFileSource reads a strip, reorders it into top-down RGB or grey lines and hands it to the
 * TiffFileSink connected to it; its offsets and row sizes come from the BmpLayout that readLayout
 * fills. ConvertBmpToTiff runs the chain on a finished file. FollowingConversion runs the same
 * convertAll on its own thread while the file is being saved: the save's reports raise m_rows
 * under m_lock, rowsReady holds the source back until its strip is there, and publish joins the
 * thread before it finishes the sink.
 */
#include "tools/scan/BmpToTiff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/foundation/BlockIo.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "platform/FileRead.h"
#include "tools/scan/ImageFileSinks.h"
#include "tools/scan/ScanSignals.h"

namespace vxscan {

namespace {

constexpr int kReadFailed = 17;  // engine error: the source file could not be read
constexpr int kStripLines = 64;
// Strips of fewer pixels than about this many are turned on one thread.
constexpr std::size_t kSlicePixels = 1 << 15;
constexpr IMAGE_TYPE kRgb8 = static_cast<IMAGE_TYPE>(0);
constexpr IMAGE_TYPE kGrey8 = static_cast<IMAGE_TYPE>(12);
constexpr IMAGE_TYPE kRgb16 = static_cast<IMAGE_TYPE>(9);
constexpr IMAGE_TYPE kGrey16 = static_cast<IMAGE_TYPE>(18);

// All `n` bytes at `at`; a strip of many rows is read in slices on the row
// workers (the kernel's copy out of the page cache goes several times as fast).
bool readAt(int fd, void* to, std::size_t n, long long at) {
  const ssize_t got = vxio::ReadFullyAtInSlices(fd, to, n, static_cast<off_t>(at));
  // A short read counts as a failure, so no caller goes on with a partly filled buffer.
  return got >= 0 && static_cast<std::size_t>(got) == n;
}

// Blue, green, red pixels as red, green, blue, on rows that alias nothing
// else (the loop keeps its bound in a register).
void turnPixels(const unsigned char* __restrict in, unsigned char* __restrict out, int w) {
  for (int x = 0; x < w; ++x) {
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = in[3 * x];
  }
}

int dpiOf(LONG pelsPerMeter) {
  // Rounded, since the metric value is rarely exact: 11811 pixels per metre times 0.0254 is
  // 299.9994, which has to give 300 and not 299.
  return pelsPerMeter > 0 ? static_cast<int>(std::lround(pelsPerMeter * 0.0254)) : 0;
}

// Fills a local layout and moves it to `out` at the very end, so a failure leaves the caller's
// layout as it was.
bool readLayout(int fd, const std::string& path, BmpLayout* out, std::string* error) {
  std::uint8_t head[54];
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  if (!readAt(fd, head, sizeof head, 0) || !vxdib::parseFileHeader(head, 14, &fh) ||
      !vxdib::parseInfoHeader(head + 14, 40, &ih) || ih.biSize < 40)
    return *error = path + " is not a Windows bitmap (BMP) file", false;
  if (ih.biCompression != 0 ||
      (ih.biBitCount != 48 && ih.biBitCount != 24 && ih.biBitCount != 8 && ih.biBitCount != 1))
    return *error = path + ": only uncompressed 48-, 24-, 8- or 1-bit bitmaps can be read", false;
  // Widened to long long before the sign is dropped, because the most negative 32-bit height has
  // no positive 32-bit counterpart.
  const long long rows = std::llabs(static_cast<long long>(ih.biHeight));
  // With both sides at most 65535, rows times stride stays far inside a long long, though it can
  // pass 32 bits.
  if (ih.biWidth <= 0 || rows == 0 || ih.biWidth > 65535 || rows > 65535)
    return *error = path + ": the bitmap's size is out of range", false;
  BmpLayout l;
  l.width = ih.biWidth;
  l.height = static_cast<int>(rows);
  l.bitCount = ih.biBitCount;
  l.topDown = ih.biHeight < 0;
  l.xDpi = dpiOf(ih.biXPelsPerMeter);
  l.yDpi = dpiOf(ih.biYPelsPerMeter);
  l.dataOffset = fh.bfOffBits;
  // Bits rounded up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
  // words, so 32 bytes of which the last 2 are padding.
  l.stride = (static_cast<long long>(l.width) * l.bitCount + 31) / 32 * 4;
  // The engine keeps 48-bit rows unpadded, as its image size field says.
  const long long unpadded = static_cast<long long>(l.width) * 6;
  // The two strides differ only at odd widths: 3 pixels take 18 bytes unpadded and 20 padded.
  // Taking the wrong one would shift each further row.
  if (l.bitCount == 48 && ih.biSizeImage == rows * unpadded) l.stride = unpadded;
  if (l.bitCount <= 8) {
    // The table starts after the info header, whose own size field may say more than the 40 bytes
    // parsed here.
    const long long tableAt = 14LL + ih.biSize;
    const long long most = 1LL << l.bitCount;
    // A count of 0 means a full table, and a larger count than the bit depth can index is cut to
    // 256 or 2 entries.
    const long long colours = ih.biClrUsed == 0 ? most : std::min<long long>(ih.biClrUsed, most);
    if (tableAt + 4 * colours > l.dataOffset) return *error = path + ": the colour table is cut short", false;
    l.palette.resize(static_cast<std::size_t>(colours));
    if (!readAt(fd, l.palette.data(), l.palette.size() * sizeof(RGBQUAD), tableAt))
      return *error = path + ": the colour table is cut short", false;
    l.grey = std::all_of(l.palette.begin(), l.palette.end(),
                         [](const RGBQUAD& q) { return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue; });
  }
  struct stat st;
  // Also applies to a file still being saved: if it has not reached its full length yet, opening
  // fails here and follow() waits for the save to end.
  if (fstat(fd, &st) != 0 || l.dataOffset < 54 || st.st_size < l.dataOffset + rows * l.stride)
    return *error = path + " is cut short: its pixels end before the image does", false;
  *out = std::move(l);
  return true;
}

}  // namespace

bool ReadBmpLayout(const std::string& path, BmpLayout* layout, std::string* error) {
  const int fd = vxplat::OpenRegularFile(path, error, vxplat::FinalLink::Refuse);
  if (fd < 0) return *error = "cannot read " + *error, false;
  const bool ok = readLayout(fd, path, layout, error);
  ::close(fd);
  return ok;
}

BmpFileSource::BmpFileSource(cCollaborationDictionary* dict, std::string path)
    : Tsource(dict), m_path(std::move(path)) {
  WhoAmI("BmpFileSource");
}

BmpFileSource::~BmpFileSource() {
  if (m_fd >= 0) ::close(m_fd);
}

bool BmpFileSource::open(std::string* error) {
  // May be called again; the earlier descriptor is closed first. If the headers of a first open
  // are refused, m_layout keeps its width of 0, by which postInit knows there is nothing to serve.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = vxplat::OpenRegularFile(m_path, error, vxplat::FinalLink::Refuse);
  if (m_fd < 0) return *error = "cannot read " + *error, false;
  return readLayout(m_fd, m_path, &m_layout, error);
}

// Compares device and inode, not names: the descriptor stays with its file through a rename, so a
// file written under another name and then moved to `path` still matches, while a replacement does
// not. lstat makes a symbolic link at `path` count as no match.
bool BmpFileSource::isFileAt(const std::string& path) const {
  struct stat open, named;
  return m_fd >= 0 && ::fstat(m_fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int BmpFileSource::postInit() {
  if (m_fd < 0 || m_layout.width <= 0) return kReadFailed;
  m_outMap.m_format = static_cast<IMAGE_FORMAT>(0);
  const bool grey = m_grey || m_layout.samples() == 1;
  m_outMap.type(m_layout.bitCount == 48 ? (grey ? kGrey16 : kRgb16) : grey ? kGrey8 : kRgb8);
  m_outMap.width(m_layout.width);
  m_outMap.height(m_layout.height);
  // A missing horizontal resolution becomes 300, and a missing vertical one copies the horizontal.
  m_outMap.m_xRes = m_layout.xDpi > 0 ? m_layout.xDpi : 300;
  m_outMap.m_yRes = m_layout.yDpi > 0 ? m_layout.yDpi : m_outMap.m_xRes;
  // Room for one row to begin with; getImage grows it to the strip size it is asked for.
  m_stored.assign(static_cast<std::size_t>(m_layout.stride), 0);
  m_next = 0;
  return 0;
}

// `lines` carries the wanted count in and the delivered count out. After the last row n is 0 and
// the call succeeds with no lines. A height of 100 pulled in 64s gives 64, then 36.
int BmpFileSource::getImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0 || !buffer || !buffer->data()) return kTransformBadArgument;
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  const int n = std::min({*lines, buffer->lines(), m_layout.height - m_next});
  const std::size_t rowBytes = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow())
                                                           : static_cast<std::size_t>(m_outMap.m_bytesPerRow);
  const int w = m_layout.width;
  const bool grey = m_grey || m_layout.samples() == 1;
  // The strip's rows lie next to each other in the file (in reverse order
  // when the file is stored bottom-up): one read brings them all.
  const std::size_t stride = static_cast<std::size_t>(m_layout.stride);
  // Must come before the read: the file may already have its full length while these rows are not
  // written yet.
  if (n > 0 && m_ready && !m_ready(m_next + n)) {
    *lines = 0;
    return kReadFailed;
  }
  if (n > 0) {
    if (m_stored.size() < stride * static_cast<std::size_t>(n)) m_stored.resize(stride * static_cast<std::size_t>(n));
    const long long first = m_layout.topDown ? m_next : m_layout.height - m_next - n;
    if (!readAt(m_fd, m_stored.data(), stride * static_cast<std::size_t>(n), m_layout.dataOffset + first * m_layout.stride)) {
      *lines = 0;
      return kReadFailed;
    }
  }
  // Each row is turned on its own, so a strip is shared out by rows.
  const std::size_t sliceRows = std::max<std::size_t>(1, kSlicePixels / static_cast<std::size_t>(std::max(w, 1)));
  // Slices need no lock, as each row writes only its own output line. The lambda holds locals by
  // reference and therefore relies on ForSlices returning after the last slice is done.
  vxrows::ForSlices(static_cast<std::size_t>(std::max(n, 0)), sliceRows, [&](std::size_t first, std::size_t end) {
    for (int i = static_cast<int>(first); i < static_cast<int>(end); ++i) {
      const std::size_t stored = static_cast<std::size_t>(m_layout.topDown ? i : n - 1 - i);
      unsigned char* out = buffer->data() + i * rowBytes;
      const unsigned char* in = m_stored.data() + stored * stride;
      if (m_layout.bitCount == 48) {
        // Little-endian blue, green, red samples become host-order red, green,
        // blue (or the red alone for grey).
        auto* o16 = reinterpret_cast<std::uint16_t*>(out);
        if (grey) {
          for (int x = 0; x < w; ++x) {
            const unsigned char* s = in + 6 * x + 4;
            o16[x] = static_cast<std::uint16_t>(s[0] | (s[1] << 8));
          }
        } else {
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              // c = 0 reads at byte 4 of the pixel (red), c = 2 at byte 0 (blue). Joining the
              // bytes by hand gives the right value on a host of either byte order.
              const unsigned char* s = in + 6 * x + 2 * (2 - c);
              o16[3 * x + c] = static_cast<std::uint16_t>(s[0] | (s[1] << 8));
            }
        }
      } else if (m_layout.bitCount == 24) {
        if (grey) {
          for (int x = 0; x < w; ++x) out[x] = in[3 * x + 2];
        } else {
          turnPixels(in, out, w);
        }
      } else {
        const std::size_t colours = m_layout.palette.size();
        // On a 1-bit row, x = 10 reads byte 1 and shifts it right by 5.
        for (int x = 0; x < w; ++x) {
          static constexpr RGBQUAD kBlack{0, 0, 0, 0};
          // A line-art row holds eight pixels a byte, the leftmost in the top bit.
          const unsigned index = m_layout.bitCount == 1 ? (in[x >> 3] >> (7 - (x & 7))) & 1u : in[x];
          // A palette may hold fewer colours than the pixels can index, so an index past its end
          // gives black instead of a read outside the table.
          const RGBQUAD& q = index < colours ? m_layout.palette[index] : kBlack;
          if (grey) {
            out[x] = q.rgbRed;
          } else {
            out[3 * x] = q.rgbRed;
            out[3 * x + 1] = q.rgbGreen;
            out[3 * x + 2] = q.rgbBlue;
          }
        }
      }
    }
  });
  // Moves on only after a strip was delivered; the error returns above leave the position
  // unchanged.
  m_next += n;
  *lines = n;
  return 0;
}

namespace {

// Pulls every row of `source` through `sink` in strips; 0, or the engine
// error of the first fault (a caught signal cancels).
int convertAll(BmpFileSource& source, TiffFileSink& sink) {
  sink.connectInput(&source);
  int code = sink.init();
  const TransformMap* map = sink.getOutputMap();
  const int height = map->m_height;
  int done = 0;
  if (code == 0) {
    Tbuffer buffer(const_cast<TransformMap*>(map));
    if (!buffer.resize(kStripLines)) code = kTransformNoMemory;
    while (code == 0 && done < height) {
      if (CaughtSignal()) {
        code = kTransformCancelled;
        break;
      }
      int lines = std::min(kStripLines, height - done);
      code = sink.getImage(&lines, &buffer);
      if (code != 0 || lines <= 0) break;
      done += lines;
    }
  }
  // Runs after a failure too, so the stages get their end call; the first error takes precedence
  // over the one term returns.
  const int termCode = sink.term();
  return code != 0 ? code : termCode;
}

}  // namespace

bool ConvertBmpToTiff(const std::string& bmp, const std::string& tiff, const TiffForm& form, BmpLayout* layout,
                      std::string* error) {
  cCollaborationDictionary dict;
  // The inner scope destroys sink and source, which were given a pointer to dict, before its tree
  // is deleted.
  bool ok = false;
  {
    BmpFileSource source(&dict, bmp);
    source.serveGrey(form.grey);
    if (source.open(error)) {
      // Copied before the conversion starts, so the caller has the layout even if a later step
      // fails.
      if (layout) *layout = source.layout();
      TiffFileSink sink(&dict, tiff, form.lzw, form.depth);
      const int code = convertAll(source, sink);
      // The most specific reason wins: the sink's own message, then a caught signal, then a failed
      // read, and last the bare engine code.
      if (code != 0) {
        *error = !sink.error().empty() ? sink.error()
                 : CaughtSignal()      ? std::string("interrupted by ") + SignalName(CaughtSignal())
                 : code == kReadFailed ? "cannot read " + bmp + " (cut short?)"
                                       : "the conversion to TIFF failed (engine error " + std::to_string(code) + ")";
      } else {
        ok = sink.finish(error);
      }
    }
  }
  dict.deleteTree(dict.root());
  return ok;
}

// ---- Following the save -----------------------------------------------------

// The stages of the conversion, made on the thread and kept for publish.
struct FollowingConversion::Run {
  std::string tiff;
  TiffForm form;
  cCollaborationDictionary dict;
  std::unique_ptr<BmpFileSource> source;
  std::unique_ptr<TiffFileSink> sink;
  Run(std::string t, const TiffForm& f) : tiff(std::move(t)), form(f) {}
  // Runs backwards along the chain: the sink goes before the source it pulls from, and both before
  // the dictionary tree.
  ~Run() {
    sink.reset();  // an unpublished TIFF goes with its sink
    source.reset();
    dict.deleteTree(dict.root());
  }
};

FollowingConversion::FollowingConversion(std::string bmp, std::string tiff, const TiffForm& form)
    : m_bmp(std::move(bmp)), m_run(std::make_unique<Run>(std::move(tiff), form)) {
  // The thread may start before the first report or after it: its wait tests m_rows and the flags,
  // so a report that comes early is not lost.
  m_thread = std::thread([this] { follow(); });
  ScanEngineAccess::followSaves(this);
}

FollowingConversion::~FollowingConversion() {
  // The thread works on *m_run, so it has to be joined before the Run goes.
  stop();
  m_run.reset();
}

void FollowingConversion::stop() {
  // Unregisters first, then sets the flag under the lock, so that a waiter cannot test its
  // condition and fall asleep between the change and the notify.
  ScanEngineAccess::followSaves(nullptr);
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void FollowingConversion::rowsSaved(const std::string& target, const std::string& written, int rows, int) {
  if (target != m_bmp) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_ended) return;
    if (m_written.empty()) m_written = written;
    // Never goes down, so rows once promised to the reader stay promised.
    m_rows = std::max(m_rows, rows);
  }
  m_changed.notify_all();
}

void FollowingConversion::saveEnded(const std::string& target, bool complete) {
  if (target != m_bmp) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_ended) return;
    m_ended = true;
    m_complete = complete;
    // Lets any later rowsReady succeed at once. After a failed save m_rows keeps the last reported
    // count, and strips beyond it are refused.
    if (complete) m_rows = INT_MAX;
  }
  m_changed.notify_all();
}

void FollowingConversion::saveReturned() {
  ScanEngineAccess::followSaves(nullptr);
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_ended = true;
  }
  m_changed.notify_all();
}

// Rows already reported are still served after the save has ended: with m_rows at 128, a request
// for 128 succeeds and one for 192 fails. m_stop refuses both.
bool FollowingConversion::rowsReady(int rows) {
  std::unique_lock<std::mutex> l(m_lock);
  m_changed.wait(l, [&] { return m_stop || m_ended || m_rows >= rows; });
  return !m_stop && m_rows >= rows;
}

void FollowingConversion::follow() {
  std::string written;
  {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [&] { return m_stop || m_ended || m_rows > 0; });
    if (m_stop || m_rows == 0) return;
    // Copied under the lock, so the file work below runs without it and does not hold up the
    // save's reports.
    written = m_written;
  }
  Run& run = *m_run;
  std::string error;
  run.source = std::make_unique<BmpFileSource>(&run.dict, written);
  if (!run.source->open(&error)) {
    // The save may have put its file in place before this thread looked.
    {
      std::unique_lock<std::mutex> l(m_lock);
      m_changed.wait(l, [&] { return m_stop || m_ended; });
      // Only a save that reported itself complete has a file at m_bmp worth opening in place of
      // the first one.
      if (m_stop || !m_complete) return;
    }
    run.source = std::make_unique<BmpFileSource>(&run.dict, m_bmp);
    if (!run.source->open(&error)) return;
  }
  run.source->serveGrey(run.form.grey);
  // Has to be set before convertAll pulls the first strip; the captured `this` stays valid because
  // the thread is joined before the object goes.
  run.source->waitForRows([this](int rows) { return rowsReady(rows); });
  run.sink = std::make_unique<TiffFileSink>(&run.dict, run.tiff, run.form.lzw, run.form.depth);
  // Written without the lock; publish reads it after the join, which orders the two.
  m_converted = convertAll(*run.source, *run.sink) == 0;
}

bool FollowingConversion::publish(BmpLayout* layout) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Without this a thread waiting for rows that were never reported would keep the join below
    // from returning.
    m_ended = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  bool ok = false;
  if (m_converted && m_run && m_run->source && m_run->sink && m_run->source->isFileAt(m_bmp)) {
    std::string error;
    ok = m_run->sink->finish(&error);
    if (ok && layout) *layout = m_run->source->layout();
  }
  // Done on success as well; after a failure it drops the unfinished sink, and its partial TIFF
  // with it.
  m_run.reset();
  return ok;
}

}  // namespace vxscan
