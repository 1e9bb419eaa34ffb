// The analysis facade: the one face the engine sees of the analysis. It
// keeps the analysis parameter table (numbered inputs and results),
// collects the 16-bit strips of a scan, turns them into one 8-bit colour
// image, scales that to the analysis resolution, blanks the exclusion
// areas and runs the image finder. The caller then reads the region count,
// the orientation and the blank-page flag from the table and fetches each
// region and outline.
//
// Calling order: construct, SetParameter for the inputs, Init, ImageStrip16
// per strip, DoAnalysis, GetParameter for the results, GetRegion and
// GetPolygon per region, Term. Nothing but SetParameter and GetParameter
// works before Init.
//
// The table and the analysis log are process-wide: AnalysisTableLock()
// serialises the users (the page-analysis stage holds it while it lives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/AnalysisRecords.h"

class CAutoFind;
class CExclusionAreas;

// The lock of the process-wide parameter table and analysis log.
std::recursive_mutex& AnalysisTableLock();

// The band buffer: copies lines of the strips it is given into bands of
// 100 lines.
class RollingBuffer {
 public:
  static constexpr int kBandLines = 100;

  RollingBuffer(int lines, std::size_t lineBytes, int extra);

  bool Valid() const { return static_cast<bool>(m_storage); }
  // Remembers the strip; reading starts at its first line.
  void FillBuffer(const unsigned char* strip, int lines);
  // Copies unread lines of the strip into the band; true when it holds 100.
  bool BufferReadyToProcess();
  // Hands out the band and empties it.
  void GetBuffer(unsigned char** data, int* lines);

 private:
  AnalysisBuffer<unsigned char> m_storage;
  std::size_t m_lineBytes;
  int m_bandLines = 0;
  const unsigned char* m_strip = nullptr;
  int m_stripLines = 0;
  int m_stripRead = 0;
};

// Scaling of the collected image to the analysis resolution.
class SegScaleImage : public cDataCollab {
 public:
  // Decides the analysis resolution and size (slots 30 to 33).
  void Init();
  // A new 24-bit image of the scaled size by exact area averaging; null
  // when it cannot be had or the sizes are unusable.
  AnalysisBuffer<unsigned char> ScaleImage(const unsigned char* image) const;
  // The line-dropping decimator: keeps every line (and pixel) at which the
  // fractional counter reaches 1 / scale; the counter runs on across calls
  // until Init. Writes at most `room` lines; returns the lines kept.
  int ScaleBuffer(unsigned char* dst, const unsigned char* src, int* linesOut, int lines, int room);

  float Scale() const { return m_scale; }
  int ScaledWidth() const { return m_scaledWidth; }
  int ScaledHeight() const { return m_scaledHeight; }
  // False when the scan's size or resolution cannot be scaled from.
  bool Usable() const { return m_usable; }

 private:
  float m_scale = 1.0f;
  std::int32_t m_rowBytes = 0;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_scaledWidth = 0;
  std::int32_t m_scaledHeight = 0;
  double m_rowCounter = 0.0;
  bool m_usable = false;
};

class DravikImpl : public cDataCollab {
 public:
  DravikImpl();
  ~DravikImpl();
  DravikImpl(const DravikImpl&) = delete;
  DravikImpl& operator=(const DravikImpl&) = delete;

  int Version() const { return 100; }
  void SetParameter(long slot, std::intptr_t value);
  std::int32_t GetParameter(long slot) const;
  int Init();
  void ImageStrip16(const unsigned short* samples, long lines);
  void DoAnalysis();
  void GetRegion(int n, RegionTypedef& region) const;
  void GetPolygon(int n, PolygonTypedef& polygon) const;
  void Term();

  // Tests: the collected 8-bit image and its fill, and the finder.
  const unsigned char* Image() const { return m_image.get(); }
  std::size_t ImageFill() const { return m_imageCursor; }
  CAutoFind& Finder() { return *m_finder; }

 private:
  void InitLogging();
  void LogParameterBlock();
  void LogInitialDescription();
  void ProcessBuffer(const unsigned char* data, int lines);
  void AppendBounded(AnalysisBuffer<unsigned char>& to, std::size_t capacity, std::size_t& cursor,
                     const unsigned char* from, std::size_t bytes, const char* what);
  void RunAnalysis();

  std::unique_ptr<CAutoFind> m_finder;
  std::unique_ptr<CExclusionAreas> m_exclusions;
  std::unique_ptr<SegScaleImage> m_scaler;
  std::unique_ptr<RollingBuffer> m_band;
  AnalysisBuffer<unsigned char> m_bandScratch;
  std::size_t m_bandScratchBytes = 0;
  AnalysisBuffer<unsigned char> m_image;
  std::size_t m_imageBytes = 0;
  std::size_t m_imageCursor = 0;
  AnalysisBuffer<unsigned char> m_mid;
  std::size_t m_midBytes = 0;
  std::size_t m_midCursor = 0;
  std::int32_t m_grayExpanded = 0;
  std::int32_t m_samples = 0;  // samples per pixel of the strips: 1 or 3
  std::int32_t m_width = 0;
  std::int32_t m_announcedHeight = 0;
  std::int64_t m_firstStripLines = 0;
  std::int64_t m_totalLines = 0;
  std::int64_t m_droppedLines = 0;
  CConfigFile m_config;
  std::int32_t m_initialised = 0;
  std::int32_t m_logNumber = 0;
};

class Dravik {
 public:
  Dravik();
  ~Dravik();
  Dravik(const Dravik&) = delete;
  Dravik& operator=(const Dravik&) = delete;

  int Version();
  void SetParameter(long slot, std::intptr_t value);
  std::int32_t GetParameter(long slot);
  int Init();
  void ImageStrip16(unsigned short* samples, long lines);
  // Never lets an exception out.
  void DoAnalysis();
  void GetRegion(int n, RegionTypedef& region);
  void GetPolygon(int n, PolygonTypedef& polygon);
  void Term();

  DravikImpl& Impl() { return *m_impl; }

 private:
  DravikImpl* m_impl;
};
