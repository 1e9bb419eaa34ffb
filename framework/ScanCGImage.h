// The unit in which image data reach the host: a pixel buffer that grows
// line by line, with an image over it that reads the buffer itself, so that
// a preview can be shown while it is still being scanned. Each band is
// copied once, straight to its final row; lines appended after the image was
// made appear in it without making it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ScanTypes.h"
#include "platform/CoreGraphics.h"

class ScanCGImage {
 public:
  // No image, no buffer.
  ScanCGImage() = default;
  ~ScanCGImage() = default;
  ScanCGImage(const ScanCGImage&) = delete;
  ScanCGImage& operator=(const ScanCGImage&) = delete;

  // (Re)builds the buffer (`size` bytes, all 0xFF: the image starts white)
  // and the image: device RGB when `bitCount` is 24, device gray otherwise,
  // bytes per row = size / height. The old buffer and image are released
  // first. True when the image was made; a layout the image cannot describe
  // (height 0, an unsupported bit count, rows longer than size / height)
  // keeps the buffer but has no image. False also when the buffer cannot be
  // allocated (the object is then empty).
  bool createImageFromWidth(std::uint32_t w, std::uint32_t h, std::uint32_t bitCount, std::uint32_t size);

  // Copies n lines of lineLength() bytes from p. With a bit count of 24 and
  // `bgr` set, the first and third byte of every pixel of the caller's lines
  // are exchanged in place first. Without `flip` the lines fill the buffer
  // from the top down, with it from the bottom up (the first line given
  // lands lowest), which turns bottom-up bitmap lines into a top-down image.
  // Lines that would fall outside the buffer are not copied; the counts grow
  // by n lines either way. An image without line length takes no lines.
  void appendLines(int n, void* p, char bgr, char flip);

  // Exchanges byte 0 and byte 2 of every whole 3-byte group among the first
  // `len` bytes of p; the remainder is left alone.
  static void swapRGB(unsigned char* p, LONG len);

  // Line and byte counts back to 0; the buffer keeps its contents.
  void reset();

  LONG lineCount() const { return m_LineCount; }
  LONG lineLength() const { return m_nLineLength; }
  LONG totalBytes() const { return m_TotalBytes; }
  std::uint32_t imageSize() const { return m_imageSize; }
  std::uint32_t bitCount() const { return m_BitCount; }
  // Of the image; 0 without one.
  std::uint32_t width() const { return m_imageRef ? m_imageRef->width : 0; }
  std::uint32_t height() const { return m_imageRef ? m_imageRef->height : 0; }
  vxplat::CGImageRef imageRef() const { return m_imageRef.get(); }
  unsigned char* bufferPtr() const { return m_pBuf.get(); }
  std::intptr_t process() const { return m_Process; }
  void setProcess(std::intptr_t p) { m_Process = p; }

  // Writes the image as a PNG file (RGB, or gray of the image's bit depth),
  // through a temporary file in the same folder renamed over `path`. False
  // with a message when there is no image or the file cannot be written.
  bool writePNG(const std::string& path, std::string* error = nullptr) const;

 private:
  // The image reads m_pBuf directly (the buffer is its data provider).
  std::unique_ptr<vxplat::CGImage> m_imageRef;
  std::unique_ptr<unsigned char[]> m_pBuf;
  LONG m_LineCount = 0;
  LONG m_TotalBytes = 0;
  LONG m_nLineLength = 0;
  std::uint32_t m_imageSize = 0;
  std::uint32_t m_BitCount = 0;
  std::intptr_t m_Process = 0;  // opaque: the sink keeps its owner here
};
