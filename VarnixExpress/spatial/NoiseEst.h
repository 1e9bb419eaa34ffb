// Per-pixel noise level of an image, estimated while its lines stream by.
//
// Every new line gives one line of "distances": at each pixel the spread of
// three second differences (grey: at three neighbouring positions; colour:
// across the three channels), taken along the smoothest direction, so that
// a steady edge or curvature is not mistaken for noise. The distances are
// averaged over a window (running column sums vertically, a running sum
// horizontally) for the line `lag` lines behind the newest one.
#pragma once

#include <atomic>
#include <cstdint>

class NoiseEst {
 public:
  NoiseEst();
  ~NoiseEst();
  NoiseEst(const NoiseEst&) = delete;
  NoiseEst& operator=(const NoiseEst&) = delete;

  // Sizes and clears the estimator: 0, 2 (out of memory) or 22 (a size or
  // window that cannot work: width or samples below 1, window height below
  // 1, step below 1, lag below step).
  int init(int width, int height, int samplesPerPixel, int windowWidth, int windowHeight, int lag, int step);
  // Frees everything; safe to call repeatedly.
  void term();
  // Feeds the next line (width x samples 16-bit samples, copied).
  void PutImageLine(unsigned short* line);
  // The noise line (width values) for the line `lag` lines before the
  // newest one; null before a successful init. Owned by the estimator.
  unsigned short* GetNoise();

  // The shared square-root table: entry i is sqrt(i * 16384 / 3) truncated.
  // Filled once per process; safe to call from several threads at once.
  static void SqrtTableInitialize();
  static constexpr int kSqrtTableSize = 196608;
  static unsigned short SqrtTable[kSqrtTableSize];
  static std::atomic<bool> SqrtTableInitialized;

  // The distance measures at sample position x of three lines.
  unsigned int graydist(const unsigned short* top, const unsigned short* centre, const unsigned short* bottom,
                        int x) const;
  unsigned int ccadist(const unsigned short* top, const unsigned short* centre, const unsigned short* bottom,
                       int x) const;

  int linesPut() const { return m_linesPut; }
  int windowHeight() const { return m_windowHeight; }
  int ringLength() const { return m_ringLength; }
  const std::uint32_t* columnSums() const { return m_columnSums; }

 private:
  void ScrollImgLines(unsigned short* line);
  void ScrollNoiseLines();

  std::int32_t m_linesPut;
  std::int32_t m_samplesPerPixel;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_windowWidth;
  std::int32_t m_windowHeight;
  std::int32_t m_ringLength;
  std::int32_t m_step;
  unsigned short* m_noise;
  unsigned short** m_imageRing;     // 2 x step lines, oldest first
  unsigned short** m_distanceRing;  // ring length lines, oldest first
  std::uint32_t* m_columnSums;
  bool m_ready;
};
