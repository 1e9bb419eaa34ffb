#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "VarnixExpress/dib/ThtPalette.h"
#include "VarnixExpress/engine/VNXError.h"
#include "VarnixExpress/foundation/BlockIo.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/store/FileDest.h"
#include "VarnixExpress/transform/TinpBuf.h"
#include "platform/FileReplace.h"

namespace {

constexpr char kModule[] = "TsaveToFileSequencer.cpp";
constexpr IM_BUFFER_TYPE kImageBuffer = static_cast<IM_BUFFER_TYPE>(0);
constexpr int kMissingBuffer = kVnxErrPipeBuild;
// A file that cannot be created, written or put in place.
constexpr int kFileError = kVnxErrCacheWrite;
// About this many bytes of rows are asked of the chain at once and go to
// the file in one write.
constexpr std::size_t kWriteBlockBytes = 1 << 20;

// Rows of `rowBytes` in one block of an image `height` rows high.
int blockRowsOf(std::size_t rowBytes, int height) {
  if (height <= 0 || rowBytes == 0) return 1;
  return std::clamp(static_cast<int>(std::min<std::size_t>(kWriteBlockBytes / rowBytes, static_cast<std::size_t>(height))),
                    1, height);
}

void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A name beside the target that no other file has, created exclusively;
// -1 as well when the target is there but is no regular file (a folder, a
// device node, a FIFO or a socket is never replaced).
int createTemporary(const std::string& target, std::string& tempName) {
  static std::atomic<unsigned> counter{0};
  {
    const int dir = ::open(vxplat::FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool takes = dir >= 0 && vxplat::TargetTakesFile(dir, vxplat::NameOf(target).c_str(), nullptr, nullptr);
    if (dir >= 0) ::close(dir);
    if (!takes) return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = target + ".~save" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // New files take 0666 less the umask; a replaced file's mode is given
    // to the finished file when it is put in place.
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The follower of saves, called under its lock so that replacing it
// waits for a report under way.
struct Following {
  std::mutex lock;
  TsaveToFileSequencer::RowsFollower follower;
};

Following& following() {
  static Following f;
  return f;
}

void reportRows(const TsaveToFileSequencer::RowsReport& report) {
  Following& f = following();
  std::lock_guard<std::mutex> g(f.lock);
  if (f.follower) f.follower(report);
}

// Writes the blocks of rows of a save on a thread of its own, one block
// while the caller gathers the next, and tells the follower of each once
// it is in the file. A write that fails keeps the blocks after it out.
class BlockWriter {
 public:
  BlockWriter(int fd, const std::string& target, const std::string& temp, int height)
      : m_io(fd), m_target(target), m_temp(temp), m_height(height) {}

  // Hands over the `n` bytes at `data` for the offset `at`, after which the
  // top `rows` rows are in the file; the bytes must stay as they are until
  // the next call or finish(). Waits for the block before it first; false
  // (and nothing handed over) when a write failed.
  bool write(const unsigned char* data, std::size_t n, off_t at, int rows) {
    if (m_failed) return false;
    m_failed = !m_io.startWrite(data, n, at, [this, rows] {
      reportRows({m_target, m_temp, rows, m_height, false, false});
    });
    return !m_failed;
  }
  // Waits until every block handed over is in the file; false when a write failed.
  bool finish() {
    if (m_io.wait() < 0) m_failed = true;
    return !m_failed;
  }

 private:
  vxio::BlockIo m_io;
  const std::string& m_target;
  const std::string& m_temp;
  const int m_height;
  bool m_failed = false;
};

}  // namespace

void TsaveToFileSequencer::followRows(RowsFollower follower) {
  Following& f = following();
  std::lock_guard<std::mutex> g(f.lock);
  f.follower = std::move(follower);
}

TsaveToFileSequencer::TsaveToFileSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                           IM_RESLEVEL level, TfileName& name, UI_FILE_FORMAT format)
    : TpipeSequencer(dict, imageId, pipe), m_dict(dict), m_fileName(name), m_requestedFormat(format) {
  m_neuron = new Neuron<TsaveToFileSequencer>(dict, this);
  std::snprintf(m_name, sizeof m_name, "TSaveToFileSequencer  %s  <%d>", strResLevel(level), imageId);
  m_resLevel = level;
  m_mustComplete = true;
  m_stripBytes = 262144;
  m_endMsg = CM_THERMOMETER_END;
  CoSubscribe(CM_THERMOMETER_BEGIN);
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TsaveToFileSequencer::~TsaveToFileSequencer() {
  CoCancelSubscription(CM_THERMOMETER_BEGIN);
  postTerm(0);
  delete m_neuron;
}

void TsaveToFileSequencer::CoReceiveMessage(COLLAB_MSG m) {
  // A final scan queued in front has posted the thermometer's begin already.
  if (m == CM_THERMOMETER_BEGIN) m_beginMsg = kNoCollabMsg;
}

int TsaveToFileSequencer::percentComplete() {
  const int height = m_outputMap.m_height;
  const int p = height > 0 ? static_cast<int>(static_cast<std::int64_t>(linesDone()) * 100 / height) : 0;
  if (CoGetValue(CM_SCANNER_PROGRESS_ACTIVE) != 0) {
    const int s = static_cast<std::int32_t>(CoGetValue(CM_SCANNER_PROGRESS_PERCENT));
    if (s == 100) CoPutValue(CM_SCANNER_PROGRESS_ACTIVE, 1);
    return (p + s) / 2;
  }
  return p;
}

std::string TsaveToFileSequencer::formatMDYString() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:", &local);
  char seconds[8];
  std::snprintf(seconds, sizeof seconds, "%02d", local.tm_sec);
  return std::string(text) + seconds;
}

int TsaveToFileSequencer::buildPipe() {
  StartProfile(PROFILE_FILE, m_name);
  m_head = nullptr;
  auto* sp = dynamic_cast<cScannerPipe*>(m_pipe);
  delete m_source;
  m_source = reinterpret_cast<Transform*>(CoGetBufferValue(CM_BUFFER_AS_SOURCE, kImageBuffer, m_resLevel,
                                                           m_pipeImageId));
  if (!sp || !m_source) return LogErrorLoc(kMissingBuffer, "No stored image to save", kModule, __LINE__);
  sp->head(m_source);
  const int resolution = static_cast<std::int32_t>(m_neuron->CoGetValue(CM_FINAL_RESOLUTION, m_pipeImageId));
  Tpoint size;
  if (const auto* r = reinterpret_cast<const std::int32_t*>(m_neuron->CoGetValue(CM_FINAL_SIZE_RECT, m_pipeImageId))) {
    size.h = r[3] - r[1];
    size.v = r[2] - r[0];
  }
  Transform* tail = sp->buildSaveToFilePipe(size, resolution);
  if (!tail) return LogErrorLoc(kMissingBuffer, "No save chain", kModule, __LINE__);
  m_fileFormat = m_requestedFormat;
  delete m_fileStage;
  m_fileStage = new TImageIOFile(m_dict);
  if (m_neuron->CoGetValue(CM_DEEP_PIXEL_ENABLE, m_pipeImageId) != 0)
    m_fileStage->wantsFormat(static_cast<IMAGE_FORMAT>(10));
  m_fileStage->enable(1);
  m_fileStage->connectInput(tail);
  m_fileStage->fileName(m_fileName);
  m_fileStage->ProfileCookie(CreateProfileCookie(m_fileStage->name()));
  m_head = m_fileStage;
  return 0;
}

int TsaveToFileSequencer::postTerm(short) {
  if (m_fileStage || m_source) {
    WriteLogProfile();
    CoPostMessage(CM_CLEAR_LEVEL_CACHES, m_pipeImageId);
    if (m_neuron->CoGetValue(CM_PIPELINE_MODE) == 1) CoPostMessage(CM_CLEAR_DOC_CACHES, m_pipeImageId);
  }
  if (m_fileStage) {
    if (Transform* in = m_fileStage->input()) in->m_output = nullptr;
    m_fileStage->m_input = nullptr;
    delete m_fileStage;
    m_fileStage = nullptr;
  }
  if (auto* sp = dynamic_cast<cScannerPipe*>(m_pipe)) sp->head(nullptr);
  delete m_source;
  m_source = nullptr;
  m_head = nullptr;
  return 0;
}

namespace {

// 16-bit grey has no bitmap form of its own (16 bits per pixel are 5-5-5
// colour to every reader): it is saved as 48-bit colour of equal samples.
bool isDeepGrey(const TransformMap& map) { return map.m_samplesPerPixel == 1 && map.m_bitsPerSample == 16; }

}  // namespace

TransformMap TsaveToFileSequencer::fileLayout(const TransformMap& output) {
  TransformMap file = output;
  if (isDeepGrey(output)) {
    file.m_bitsPerPixel = 48;
    file.m_bytesPerRow = 6 * std::max(0, output.m_width);
  }
  return file;
}

void TsaveToFileSequencer::fileRow(const TransformMap& output, const unsigned char* in, unsigned char* out) {
  if (!isDeepGrey(output)) {
    std::memcpy(out, in, static_cast<std::size_t>(std::max(0, output.m_bytesPerRow)));
    return;
  }
  for (int x = 0; x < output.m_width; ++x)
    for (int c = 0; c < 3; ++c) std::memcpy(out + 6 * x + 2 * c, in + 2 * x, 2);
}

bool TsaveToFileSequencer::bmpHeader(const TransformMap& map, std::string* header, std::string* why) {
  const std::int64_t H = map.m_height, S = map.m_bytesPerRow;
  const int bpp = map.m_bitsPerPixel;
  // Readers need a colour table below 16 bits per pixel.
  const int colours = (bpp >= 1 && bpp <= 8) ? (1 << bpp) : 0;
  const int type = static_cast<int>(map.m_type);
  const bool indexed = type == 20 || type == 21;
  const ThtPalette* palette = map.m_palette;
  if (indexed && (!palette || colours == 0)) {
    *why = "An indexed image without a palette";
    return false;
  }
  if (palette && colours > 0 && (palette->m_count < 0 || palette->m_count > colours)) {
    *why = "The palette holds " + std::to_string(palette->m_count) + " colours, " + std::to_string(bpp) +
           " bits per pixel allow " + std::to_string(colours);
    return false;
  }
  // Entries as blue, green, red, 0; a pixel value names the entry of that
  // index, and indexes no entry claims stay black.
  std::vector<unsigned char> table(4u * static_cast<unsigned>(colours), 0);
  if (palette && colours > 0) {
    for (int i = 0; i < palette->m_count; ++i) {
      const ThtPaletteEntry& e = palette->m_entries[i];
      if (e.index >= colours) {
        *why = "A palette entry names index " + std::to_string(e.index) + " past the " + std::to_string(colours) +
               " the depth allows";
        return false;
      }
      unsigned char* at = &table[4u * e.index];
      at[0] = static_cast<unsigned char>(std::min<unsigned>(e.blue, 255));
      at[1] = static_cast<unsigned char>(std::min<unsigned>(e.green, 255));
      at[2] = static_cast<unsigned char>(std::min<unsigned>(e.red, 255));
    }
  } else {
    // Grey data (and 1-bit black and white): a ramp from black to white.
    for (int i = 0; i < colours; ++i) {
      const auto v = static_cast<unsigned char>(colours > 1 ? i * 255 / (colours - 1) : 0);
      table[4u * i] = table[4u * i + 1] = table[4u * i + 2] = v;
    }
  }
  const std::uint32_t offset = 54 + 4u * static_cast<std::uint32_t>(colours);
  std::string& h = *header;
  h.clear();
  h += "BM";
  put32(h, static_cast<std::uint32_t>(offset + H * S));
  put16(h, 0);
  put16(h, 0);
  put32(h, offset);
  put32(h, 40);
  put32(h, static_cast<std::uint32_t>(map.m_width));
  put32(h, static_cast<std::uint32_t>(H));
  put16(h, 1);
  put16(h, static_cast<unsigned>(bpp));
  put32(h, 0);
  put32(h, static_cast<std::uint32_t>(H * S));
  put32(h, static_cast<std::uint32_t>(static_cast<std::int64_t>(map.m_xRes * 39.37 + 0.5)));
  put32(h, static_cast<std::uint32_t>(static_cast<std::int64_t>(map.m_yRes * 39.37 + 0.5)));
  put32(h, static_cast<std::uint32_t>(colours));
  put32(h, 0);
  h.append(table.begin(), table.end());
  return true;
}

int TsaveToFileSequencer::chainBlockRows(std::size_t rowBytes, int height) const {
  // The chain's last stage decides: the output converter, when its blocks
  // give the bytes of its lines, or the input buffer in front of it (which
  // hands on whole rows); the stages before it are asked for rows in
  // blocks of their own size, however many rows are asked here.
  const Transform* tail = m_fileStage ? m_fileStage->input() : nullptr;
  bool blocks = dynamic_cast<const TinpBuf*>(tail) != nullptr;
  if (const auto* conv = dynamic_cast<const Tconv8*>(tail))
    blocks = dynamic_cast<const TinpBuf*>(conv->input()) != nullptr &&
             conv->blockMatchesLines(m_outputMap.m_bytesPerRow);
  return blocks ? blockRowsOf(rowBytes, height) : 1;
}

int TsaveToFileSequencer::writeFile() {
  const TransformMap file = fileLayout(m_outputMap);
  const int H = file.m_height, S = file.m_bytesPerRow;
  const std::string target = m_fileName.narrow();
  if (target.empty()) return LogErrorLoc(kFileError, "No file name", kModule, __LINE__);
  // A colour table that cannot be built fails the save before any file exists.
  std::string header, why;
  if (!bmpHeader(file, &header, &why)) {
    m_neuron->CoPutValue(CM_ERROR_CODE, kSaveBadColourTable);
    return LogErrorLoc(kSaveBadColourTable, why.c_str(), kModule, __LINE__);
  }
  std::string temp;
  const int fd = createTemporary(target, temp);
  if (fd < 0) return LogErrorLoc(kFileError, "Cannot create the file", kModule, __LINE__);
  int result = 0;
  if (!vxio::WriteAllAt(fd, header.data(), header.size(), 0)) result = LogErrorLoc(kFileError, "Write failed", kModule, __LINE__);
  // The chain delivers the top row first, in the bitmap layout (blue, green,
  // red for colour); the file keeps its rows bottom-up, so row i goes to
  // the i-th place from the end. The chain is asked for a block of rows at
  // a time (its stages give the same bytes however many rows a call asks
  // for); they are gathered, last row first, and a block of consecutive
  // rows goes out in one write.
  const off_t pixels = static_cast<off_t>(header.size());
  const std::size_t rowBytes = static_cast<std::size_t>(S);
  // A block goes to the file on the writer's thread while the next one is
  // gathered in the other buffer.
  const int blockRows = std::min(blockRowsOf(rowBytes, H), std::max(1, m_buffer->lines()));
  std::vector<unsigned char> blocks[2];
  blocks[0].resize(rowBytes * static_cast<std::size_t>(blockRows));
  if (H > blockRows) blocks[1].resize(blocks[0].size());
  std::vector<unsigned char>* block = &blocks[0];
  BlockWriter writer(fd, target, temp, H);
  int blockFirst = 0;  // the first row of the block
  int blockCount = 0;
  auto flushBlock = [&] {
    if (blockCount == 0 || result != 0) return;
    const unsigned char* start = block->data() + static_cast<std::size_t>(blockRows - blockCount) * rowBytes;
    const off_t at = pixels + static_cast<off_t>(H - blockFirst - blockCount) * S;
    blockFirst += blockCount;
    if (!writer.write(start, static_cast<std::size_t>(blockCount) * rowBytes, at, blockFirst))
      result = LogErrorLoc(kFileError, "Write failed", kModule, __LINE__);
    blockCount = 0;
    block = block == &blocks[0] ? &blocks[1] : &blocks[0];
  };
  // Row blockFirst + blockCount sits blockCount rows above the block's end.
  auto nextSlot = [&] { return block->data() + static_cast<std::size_t>(blockRows - 1 - blockCount) * rowBytes; };
  auto rowPlaced = [&] {
    if (++blockCount == blockRows) flushBlock();
  };
  const std::size_t bufferRow = static_cast<std::size_t>(std::max(0, m_buffer->bytesPerRow()));
  std::vector<unsigned char> last(rowBytes, 0);  // the last row delivered
  int written = 0;
  while (result == 0 && written < H) {
    int lines = std::min(blockRows - blockCount, H - written);
    const int r = m_head->getImage(&lines, m_buffer);
    if (r != 0) {
      m_neuron->CoPutValue(CM_ERROR_CODE, r);
      result = r;
      break;
    }
    if (lines <= 0) {
      // The chain stopped early: the file still gets all its rows, each a
      // copy of the last one delivered (blank when there was none).
      for (; written < H && result == 0; ++written) {
        std::memcpy(nextSlot(), last.data(), rowBytes);
        rowPlaced();
      }
      break;
    }
    lines = std::min({lines, H - written, m_buffer->lines()});
    for (int i = 0; i < lines && result == 0; ++i) {
      unsigned char* slot = nextSlot();
      fileRow(m_outputMap, m_buffer->data() + static_cast<std::size_t>(i) * bufferRow, slot);
      if (i == lines - 1) std::memcpy(last.data(), slot, rowBytes);
      rowPlaced();
    }
    written += lines;
    m_linesDone.store(written, std::memory_order_relaxed);
  }
  flushBlock();
  if (!writer.finish() && result == 0) result = LogErrorLoc(kFileError, "Write failed", kModule, __LINE__);
  if (::close(fd) != 0 && result == 0) result = LogErrorLoc(kFileError, "Close failed", kModule, __LINE__);
  why.clear();
  if (result == 0 && !vxplat::ReplaceWithFile(temp, target, &why))
    result = LogErrorLoc(kFileError, ("Cannot replace the file: " + why).c_str(), kModule, __LINE__);
  if (result != 0) ::unlink(temp.c_str());
  reportRows({target, temp, blockFirst, H, true, result == 0});
  return result;
}

int TsaveToFileSequencer::sequence() {
  if (CoGetValue(CM_CANCEL_STATE) != 0) return 1;
  if (m_progressMsg != kNoCollabMsg) CoPublish(m_progressMsg);
  m_result = 0;
  m_linesDone.store(0, std::memory_order_relaxed);

  m_result = buildPipe();
  if (m_result == 0) m_result = preInit();
  if (m_result == 0 && !m_head) m_result = LogErrorLoc(kMissingBuffer, "No pipe head", kModule, __LINE__);
  if (m_result == 0) m_result = m_head->init();
  if (m_result == 0) m_result = postInit();
  m_state = Initialized;
  if (m_beginMsg != kNoCollabMsg) CoPostMessage(m_beginMsg);

  if (m_result == 0) {
    m_outputMap = *m_head->getOutputMap();
    const int H = m_outputMap.m_height, W = m_outputMap.m_width, S = fileLayout(m_outputMap).m_bytesPerRow;
    // A block that cannot be had falls back to a line at a time.
    if (H > 0 && W > 0 && S > 0 &&
        (m_buffer->resize(chainBlockRows(static_cast<std::size_t>(S), H)) || m_buffer->resize(1))) {
      if (static_cast<std::int64_t>(H) * S > kMaxPixelBytes)
        return LogErrorLoc(kSaveImageTooLarge, "Image too large for the file", kModule, __LINE__);
      m_result = writeFile();
    }
  }

  preTerm(static_cast<short>(m_result));
  const int headResult = m_head ? m_head->term() : 0;
  postTerm(static_cast<short>(m_result));
  m_buffer->resize(0);
  if (m_endMsg != kNoCollabMsg) CoPostMessage(m_endMsg);
  m_state = FinishedWorking;
  m_linesDone.store(0, std::memory_order_relaxed);
  return m_result != 0 ? m_result : headResult;
}
