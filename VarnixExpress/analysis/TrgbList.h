// Short ordered lists of the most extreme pixels seen while a measuring pass
// streams by. An admission threshold rejects almost every pixel with one
// comparison; insertion is a move within a list of at most a few hundred
// entries.
#pragma once

#include <cstdint>

struct TrgbEntry {
  std::uint16_t r = 0, g = 0, b = 0;
};

class TrgbList {
 public:
  explicit TrgbList(int capacity);
  TrgbList(const TrgbList&) = delete;
  TrgbList& operator=(const TrgbList&) = delete;
  virtual ~TrgbList();

  // Per-channel mean of the filled entries; 0 for an empty list.
  virtual void average(double* r, double* g, double* b);
  // Empties the list (every channel 0, threshold 0).
  virtual void init();
  virtual int count();
  virtual void add(unsigned short r, unsigned short g, unsigned short b) = 0;
  virtual unsigned short minValue(unsigned short r, unsigned short g, unsigned short b);

  int capacity() const { return m_capacity; }
  std::int32_t threshold() const { return m_threshold; }
  const TrgbEntry& entry(int i) const { return m_entries[i]; }

 protected:
  // Moves entries p..capacity-2 down one place, stores the pixel at p and
  // grows the count up to the capacity.
  void insertAt(int p, unsigned short r, unsigned short g, unsigned short b);

  TrgbEntry* m_entries = nullptr;
  std::int32_t m_capacity = 0;
  std::int32_t m_count = 0;
  std::int32_t m_threshold = 0;
};

// The pixels with the largest smallest channel, in descending order.
class TrgbMaxList : public TrgbList {
 public:
  explicit TrgbMaxList(int capacity) : TrgbList(capacity) {}
  void add(unsigned short r, unsigned short g, unsigned short b) override;
  virtual void measure(unsigned short r, unsigned short g, unsigned short b) {
    if (minValue(r, g, b) > m_threshold) add(r, g, b);
  }
};

// As TrgbMaxList, ignoring pixels with any channel above the clip level.
class TrgbMaxNoclipList : public TrgbMaxList {
 public:
  TrgbMaxNoclipList(int capacity, unsigned short clip) : TrgbMaxList(capacity), m_clip(clip) {}
  void measure(unsigned short r, unsigned short g, unsigned short b) override {
    if (minValue(r, g, b) > m_threshold && r <= m_clip && g <= m_clip && b <= m_clip) add(r, g, b);
  }
  unsigned short clip() const { return m_clip; }

 private:
  std::uint16_t m_clip;
};

// The pixels with the smallest sum r + g + b, in ascending order. An empty
// slot counts as a pixel of maximum + 1 in every channel.
class TrgbMinList : public TrgbList {
 public:
  TrgbMinList(int capacity, int maximum);
  void init() override;
  void add(unsigned short r, unsigned short g, unsigned short b) override;
  virtual void measure(unsigned short r, unsigned short g, unsigned short b) {
    if (static_cast<std::int32_t>(r) + g + b < m_threshold) add(r, g, b);
  }

 private:
  std::int32_t emptySum() const { return 3 * m_maximum + 3; }
  std::int32_t m_maximum;
};
