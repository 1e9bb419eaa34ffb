// libFuzzer target: bytes as a property list whose tree is then walked by
// dotted key paths and written back. Every path to a value (keys without a
// full stop) finds that value in the parsed tree and raises in its immutable
// copy; a write through a path reads back and its removal restores the
// tree; paths made from the input's own bytes never do more than raise
// "INVALID SUB DICTIONARY"; and what the writers make of a tree parses
// again into a tree that writes and parses to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/PropertyList.h"

namespace {

using vxplat::PlistValue;

constexpr std::size_t kMaxPaths = 64;

struct Path {
  std::string text;
  const PlistValue* value;
  int components;
};

// Paths to values through dictionaries only, whose keys hold no full stop.
void CollectPaths(const PlistValue& dict, const std::string& prefix, int depth, std::vector<Path>& out) {
  for (const auto& [key, child] : dict.entries()) {
    if (out.size() >= kMaxPaths) return;
    if (key.find('.') != std::string::npos) continue;
    std::string path = prefix.empty() && depth == 0 ? key : prefix + "." + key;
    out.push_back({path, &child, depth + 1});
    if (child.isDictionary()) CollectPaths(child, path, depth + 1, out);
  }
}

bool Raises(const std::function<void()>& op) {
  try {
    op();
  } catch (const vxplat::PlatformException& e) {
    if (e.name() != kInvalidSubDictionaryException) std::abort();
    return true;
  }
  return false;
}

// A write and a removal through `path` on a copy of `tree`.
void WriteAndRemove(const PlistValue& tree, const std::string& path) {
  PlistValue copy = tree.mutableDeepCopy();
  const PlistValue marker = PlistValue::String("\x01marker");
  if (Raises([&] { setValueForKeyPath(copy, marker, path); })) {
    if (copy != tree) std::abort();  // a refused write changes nothing
    return;
  }
  const PlistValue* got = nullptr;
  if (Raises([&] { got = valueForKeyPath(copy, path); }) || !got || *got != marker) std::abort();
  if (Raises([&] { removeValueForKeyPath(copy, path); })) std::abort();
  if (Raises([&] { got = valueForKeyPath(copy, path); }) || got) std::abort();
}

void CheckRoundTrip(const PlistValue& v, std::string (*writer)(const PlistValue&)) {
  const std::string once = writer(v);
  if (once.empty()) return;  // a tree the writer refuses (NUL in a string, ...)
  PlistValue first, second;
  if (!vxplat::ParsePropertyList(once, first)) std::abort();
  if (!first.isMutable() && (first.isDictionary() || first.isArray())) std::abort();
  const std::string twice = writer(first);
  if (twice.empty() || !vxplat::ParsePropertyList(twice, second) || first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PlistValue tree;
  if (!vxplat::ParsePropertyList(bytes, tree)) return 0;
  CheckRoundTrip(tree, vxplat::ToXmlPropertyList);
  CheckRoundTrip(tree, vxplat::ToBinaryPropertyList);
  if (!tree.isDictionary()) return 0;

  std::vector<Path> paths;
  CollectPaths(tree, "", 0, paths);
  const PlistValue frozen = tree.immutableCopy();
  if (frozen != tree) std::abort();
  for (const Path& p : paths) {
    const PlistValue* got = nullptr;
    if (Raises([&] { got = valueForKeyPath(tree, p.text); }) || got != p.value) std::abort();
    // In the immutable copy only a plain key is found; deeper paths meet an
    // immutable dictionary and raise.
    const bool raised = Raises([&] { got = valueForKeyPath(frozen, p.text); });
    if (raised != (p.components > 1) || (!raised && (!got || *got != *p.value))) std::abort();
    WriteAndRemove(tree, p.text + ".\x02new");
  }
  // Paths made from the input: the tree's first key, the first string held
  // at the top level, and the last bytes of the input.
  std::vector<std::string> wild;
  if (!tree.entries().empty()) wild.push_back(tree.entries().front().first + "..");
  for (const auto& [key, child] : tree.entries())
    if (child.isString()) {
      wild.push_back(child.string());
      break;
    }
  wild.push_back(bytes.substr(bytes.size() > 24 ? bytes.size() - 24 : 0));
  for (const std::string& path : wild) {
    Raises([&] { valueForKeyPath(tree, path); });
    WriteAndRemove(tree, path);
    PlistValue copy = tree;
    Raises([&] { removeValueForKeyPath(copy, path); });
  }
  return 0;
}
