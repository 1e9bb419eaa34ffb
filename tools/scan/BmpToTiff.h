// Bitmap files as the head of a chain: a source stage that streams the rows
// of an uncompressed BMP (stored bottom-up unless the height is negative,
// blue-green-red, each row padded to four bytes; the engine's 48-bit rows of
// 16-bit samples unpadded when its image size says so) as top-down RGB or
// grey lines, and the conversion of such a file into a TIFF through
// TiffFileSink: after the file is complete, or on a thread of its own that
// follows the engine's save of the file row block by row block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/transform/Transform.h"
#include "framework/ScanEngineAccess.h"

namespace vxscan {

// What the headers of a bitmap file say.
struct BmpLayout {
  int width = 0;
  int height = 0;       // rows, always positive
  int bitCount = 0;     // 48, 24, 8 or 1
  bool topDown = false; // rows stored top row first (negative header height)
  int xDpi = 0;         // 0 when the header gives none
  int yDpi = 0;
  long long dataOffset = 0;
  long long stride = 0;          // bytes per stored row
  std::vector<RGBQUAD> palette;  // 8- and 1-bit files
  bool grey = false;             // 8- or 1-bit with a palette of greys: one sample per pixel

  int samples() const { return (bitCount == 8 || bitCount == 1) && grey ? 1 : 3; }
};

// The TIFF a bitmap becomes: uncompressed or LZW, 8 or 16 bits per sample,
// and whether the scan was grey. The engine saves a deep grey scan as 48-bit
// colour of equal samples; the TIFF of a grey scan holds one sample a pixel
// whatever the bitmap's layout.
struct TiffForm {
  bool lzw = false;
  int depth = 8;
  bool grey = false;
};

// Reads and checks the headers of the bitmap at `path`: uncompressed 48-, 24-,
// 8- or 1-bit, a sane size, and the whole pixel block present. False with
// `error`.
bool ReadBmpLayout(const std::string& path, BmpLayout* layout, std::string* error);

// The head stage serving the rows of a bitmap file.
class BmpFileSource : public Tsource {
 public:
  BmpFileSource(cCollaborationDictionary* dict, std::string path);
  ~BmpFileSource() override;

  // Opens the file and reads its layout; false with `error`.
  bool open(std::string* error);
  const BmpLayout& layout() const { return m_layout; }
  // Serves a colour bitmap of a grey scan as grey lines (its red samples,
  // which equal the others); set before init.
  void serveGrey(bool grey) { m_grey = grey; }

  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;

  // For a file still being written: `ready(rows)` returns once the top
  // `rows` rows are in the file (true) or will never be (false, which
  // ends the pull with an error).
  void waitForRows(std::function<bool(int rows)> ready) { m_ready = std::move(ready); }
  // Whether the open file is the file at `path` now.
  bool isFileAt(const std::string& path) const;

 private:
  std::string m_path;
  std::function<bool(int)> m_ready;
  bool m_grey = false;
  int m_fd = -1;
  BmpLayout m_layout;
  std::vector<unsigned char> m_stored;
  int m_next = 0;
};

// Writes the bitmap at `bmp` as a TIFF at `tiff` of the given form; the TIFF
// appears only when complete. `layout` (may be null) receives the bitmap's
// layout. False with `error`.
bool ConvertBmpToTiff(const std::string& bmp, const std::string& tiff, const TiffForm& form, BmpLayout* layout,
                      std::string* error);

// The same conversion of the bitmap the engine saves at `bmp`, made while
// the save writes it: from the first rows saved a thread of its own reads
// each strip as soon as the save has put it in the file, and writes the
// TIFF's partial file; `publish` puts the TIFF in place once the host has
// seen the save succeed. Following is only a head start: whenever it could
// not convert the very file the save put in place, `publish` says so and
// the caller converts the finished file (ConvertBmpToTiff, which gives the
// same bytes and the same errors). Destroying it stops the thread and
// removes a TIFF left unpublished.
class FollowingConversion : public ScanEngineAccess::SaveFollower {
 public:
  FollowingConversion(std::string bmp, std::string tiff, const TiffForm& form);
  ~FollowingConversion() override;
  FollowingConversion(const FollowingConversion&) = delete;
  FollowingConversion& operator=(const FollowingConversion&) = delete;

  void rowsSaved(const std::string& target, const std::string& written, int rows, int height) override;
  void saveEnded(const std::string& target, bool complete) override;

  // The save returned (whether or not it reported its end): no more
  // reports; the thread finishes with what the save put in the file, or
  // stops.
  void saveReturned();
  // Once the save succeeded and the bitmap is complete: waits for the
  // thread; when it converted the very file now at the bitmap's name
  // without a fault and the TIFF could be put in place, true (`layout`, may
  // be null, gets the bitmap's layout). Otherwise false, with no file of
  // the conversion left.
  bool publish(BmpLayout* layout);

 private:
  struct Run;
  void follow();
  // Waits until the top `rows` rows are saved (true) or never will be.
  bool rowsReady(int rows);
  void stop();

  std::string m_bmp;
  std::unique_ptr<Run> m_run;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_written;  // the file the save writes, once it has rows
  int m_rows = 0;
  bool m_ended = false;     // the save is over (or returned)
  bool m_complete = false;  // ... and put its file in place
  bool m_stop = false;
  bool m_converted = false;  // the thread wrote every row without a fault
  std::thread m_thread;
};

}  // namespace vxscan
