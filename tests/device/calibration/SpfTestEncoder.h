// Test-side writer of compressed scanner profiles: packs a text with a
// static Huffman code laid out the way the profile reader unpacks it
// (little-endian header, node records, bits most significant first).
#pragma once

#include <cstdint>
#include <queue>
#include <string>
#include <vector>

namespace spftest {

inline void putLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void setLe32(std::string& bytes, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t getLe32(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes[offset + i])) << (8 * i);
  return v;
}

// The ".spf" bytes for `text`.
inline std::string encodeSpf(const std::string& text) {
  std::uint64_t freq[256] = {};
  for (unsigned char c : text) ++freq[c];
  // A code tree needs two leaves at least: unused byte values fill up.
  std::vector<bool> leaf(256, false);
  int leaves = 0;
  for (int c = 0; c < 256; ++c)
    if (freq[c]) leaf[c] = true, ++leaves;
  for (int c = 0; leaves < 2 && c < 256; ++c)
    if (!leaf[c]) leaf[c] = true, ++leaves;

  struct Item {
    std::uint64_t weight;
    int order;
    int node;
    bool operator>(const Item& o) const {
      return weight != o.weight ? weight > o.weight : order > o.order;
    }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  int order = 0;
  for (int c = 0; c < 256; ++c)
    if (leaf[c]) q.push({freq[c], order++, c});
  std::vector<int> left(511, -1), right(511, -1);
  int next = 256;
  while (q.size() > 1) {
    Item a = q.top();
    q.pop();
    Item b = q.top();
    q.pop();
    left[next] = a.node;
    right[next] = b.node;
    q.push({a.weight + b.weight, order++, next});
    ++next;
  }
  const int root = next - 1;

  std::vector<std::string> code(256);
  std::vector<std::pair<int, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    auto [n, prefix] = stack.back();
    stack.pop_back();
    if (n < 256) {
      code[n] = prefix;
      continue;
    }
    stack.push_back({left[n], prefix + "0"});
    stack.push_back({right[n], prefix + "1"});
  }

  std::string out = "!@#$%";
  out.push_back('\0');
  putLe32(out, std::uint32_t(root));
  putLe32(out, std::uint32_t(leaves));
  putLe32(out, std::uint32_t(text.size()));
  for (int c = 0; c < 256; ++c)
    if (leaf[c]) {
      putLe32(out, std::uint32_t(c));
      putLe32(out, 0xFFFFFFFFu);
      putLe32(out, 0xFFFFFFFFu);
    }
  for (int n = 256; n <= root; ++n) {
    putLe32(out, std::uint32_t(n));
    putLe32(out, std::uint32_t(left[n]));
    putLe32(out, std::uint32_t(right[n]));
  }
  std::uint8_t acc = 0;
  int bits = 0;
  for (unsigned char c : text)
    for (char b : code[c]) {
      acc = std::uint8_t(acc << 1 | (b == '1'));
      if (++bits == 8) out.push_back(char(acc)), acc = 0, bits = 0;
    }
  if (bits) out.push_back(char(acc << (8 - bits)));
  return out;
}

// Offset of the first node record and the size of one.
constexpr std::size_t kRecordsAt = 18;
constexpr std::size_t kRecordSize = 12;

// The offset where the coded bits start.
inline std::size_t bitsOffset(const std::string& spf) {
  const std::uint32_t root = getLe32(spf, 6), leaves = getLe32(spf, 10);
  return kRecordsAt + kRecordSize * (root + leaves - 255);
}

}  // namespace spftest
