// The tails of the scanner front end's chain: each writes the lines it is
// handed to an image file. The file appears under its name only when the
// whole image has been written (written under a temporary name in the same
// folder, then renamed); a failed or cancelled scan leaves nothing behind.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/transform/Transform.h"
#include "tools/scan/OutputFiles.h"

class TIFFFile;

namespace vxscan {

// A tail stage writing an image file; `finish` publishes it.
class ImageFileSink : public TransformSW {
 public:
  ImageFileSink(cCollaborationDictionary* dict, std::string path);
  ~ImageFileSink() override;

  // Publishes the file under its name; false (with `error`) when the image
  // could not be completed. Without a call the file is discarded.
  virtual bool finish(std::string* error) = 0;
  const std::string& error() const { return m_error; }

 protected:
  // A new name in the staging folder beside the target, for the file while
  // it is written; empty (and the failure kept) when there is none.
  std::string partialPath();
  bool publish(const std::string& written, std::string* error);
  void fail(const std::string& what) {
    if (m_error.empty()) m_error = what;
  }

  StagingUse m_staging;  // the staging folder stays while the sink lives
  std::string m_path;
  std::string m_error;
};

// Uncompressed or LZW TIFF, 8 or 16 bits per sample, grey or RGB. With
// `depth` 16, 8-bit lines are widened (v × 257) on the way out.
class TiffFileSink : public ImageFileSink {
 public:
  TiffFileSink(cCollaborationDictionary* dict, std::string path, bool lzw, int depth);
  ~TiffFileSink() override;

  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  bool finish(std::string* error) override;

 private:
  bool m_lzw;
  int m_depth;
  bool m_widen = false;
  std::string m_partial;
  std::unique_ptr<TIFFFile> m_tiff;
  std::vector<unsigned char> m_row;
  int m_written = 0;
};

// Windows bitmap: 24-bit colour or 8-bit grey with a grey colour table,
// rows bottom-up, each padded to four bytes.
class BmpFileSink : public ImageFileSink {
 public:
  BmpFileSink(cCollaborationDictionary* dict, std::string path);
  ~BmpFileSink() override;

  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  bool finish(std::string* error) override;

 private:
  std::string m_partial;
  int m_fd = -1;
  long long m_dataOffset = 0;
  int m_stride = 0;
  int m_written = 0;
};

}  // namespace vxscan
