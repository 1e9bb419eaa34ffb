/*
 * Keeps the brightest or darkest pixels of a stream in sorted arrays of fixed capacity. measure
 * compares a pixel with the threshold and passes candidates to add, which finds the place, calls
 * insertAt and then sets the threshold anew from the last slot.
 */
#include "VarnixExpress/analysis/TrgbList.h"

#include <algorithm>
#include <new>

TrgbList::TrgbList(int capacity) {
  if (capacity > 0) {
    m_entries = new (std::nothrow) TrgbEntry[static_cast<std::size_t>(capacity)];
    // If the allocation fails the capacity stays 0, and add then ignores every pixel.
    if (m_entries) m_capacity = capacity;
  }
}

TrgbList::~TrgbList() { delete[] m_entries; }

void TrgbList::init() {
  std::fill(m_entries, m_entries + m_capacity, TrgbEntry{});
  m_count = 0;
  m_threshold = 0;
}

int TrgbList::count() { return m_count; }

unsigned short TrgbList::minValue(unsigned short r, unsigned short g, unsigned short b) {
  return std::min({r, g, b});
}

void TrgbList::average(double* r, double* g, double* b) {
  double sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < m_count; ++i) {
    sr += m_entries[i].r;
    sg += m_entries[i].g;
    sb += m_entries[i].b;
  }
  // An empty list answers 0 rather than dividing by zero.
  const double n = m_count > 0 ? m_count : 1;
  if (r) *r = sr / n;
  if (g) *g = sg / n;
  if (b) *b = sb / n;
}

void TrgbList::insertAt(int p, unsigned short r, unsigned short g, unsigned short b) {
  if (p >= m_capacity) return;
  // Moving from the end backwards keeps entries from being overwritten before they are copied.
  // Inserting 80 into a full list 90, 70, 50 gives 90, 80, 70.
  for (int i = m_capacity - 1; i > p; --i) m_entries[i] = m_entries[i - 1];
  m_entries[p] = TrgbEntry{r, g, b};
  if (m_count < m_capacity) ++m_count;
}

void TrgbMaxList::add(unsigned short r, unsigned short g, unsigned short b) {
  if (m_capacity <= 0) return;
  const int key = minValue(r, g, b);
  // A full list keeps only pixels above its last key.
  if (m_count == m_capacity && key <= m_threshold) return;
  int p = 0;
  while (p < m_count && minValue(m_entries[p].r, m_entries[p].g, m_entries[p].b) >= key) ++p;
  insertAt(p, r, g, b);
  // Until the list is full the last slot still holds zeros, so the threshold stays 0.
  const TrgbEntry& last = m_entries[m_capacity - 1];
  m_threshold = minValue(last.r, last.g, last.b);
}

// The base constructor leaves the threshold at 0, which no sum is below, so init has to run here.
TrgbMinList::TrgbMinList(int capacity, int maximum) : TrgbList(capacity), m_maximum(maximum) { init(); }

void TrgbMinList::init() {
  const auto empty = static_cast<std::uint16_t>(m_maximum + 1);
  std::fill(m_entries, m_entries + m_capacity, TrgbEntry{empty, empty, empty});
  m_count = 0;
  // For a maximum of 4095 this is 12288, just above the largest pixel sum of 12285, so measure
  // admits every pixel in range until the list is full.
  m_threshold = emptySum();
}

void TrgbMinList::add(unsigned short r, unsigned short g, unsigned short b) {
  if (m_capacity <= 0) return;
  const std::int32_t sum = static_cast<std::int32_t>(r) + g + b;
  if (m_count == m_capacity && sum >= m_threshold) return;
  int p = 0;
  while (p < m_count && static_cast<std::int32_t>(m_entries[p].r) + m_entries[p].g + m_entries[p].b <= sum) ++p;
  insertAt(p, r, g, b);
  m_threshold = m_count == m_capacity
                    ? static_cast<std::int32_t>(m_entries[m_capacity - 1].r) + m_entries[m_capacity - 1].g +
                          m_entries[m_capacity - 1].b
                    : emptySum();
}
