// Pairs of maps between stored, language-neutral keys and the texts a user
// sees for them, one map each way: filling both from a list of keys and
// looking up either side. The string classes of the profile and destination
// settings keep many such pairs, each built once, on first use.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"

namespace localized_maps {

// The value `map` holds for `key`; none for no key or a key it lacks.
template <typename Map, typename Key>
std::optional<typename Map::mapped_type> Lookup(const Map& map, const std::optional<Key>& key) {
  if (!key) return std::nullopt;
  auto it = map.find(*key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The keys of `map`, in its order.
template <typename Map>
std::vector<typename Map::key_type> KeysOf(const Map& map) {
  std::vector<typename Map::key_type> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// Records `key` shown as `text` in both maps; a later key with the same text
// takes that text over.
template <typename Key>
void Pair(std::map<Key, std::string>& keyToText, std::map<std::string, Key>& textToKey, const Key& key,
          const std::string& text) {
  keyToText[key] = text;
  textToKey[text] = key;
}

// Pairs `key` with the text `bundle` gives `source` in `table` (`source`
// itself when the table has none).
template <typename Key>
void PairLocalized(std::map<Key, std::string>& keyToText, std::map<std::string, Key>& textToKey,
                   const Key& key, const std::string& source, const vxplat::Bundle& bundle,
                   const std::string& table) {
  Pair(keyToText, textToKey, key, bundle.localizedStringForKey(source, source, table));
}

// Pairs every key of `keys` with its own localized text.
inline void PairLocalizedKeys(std::map<std::string, std::string>& keyToText,
                              std::map<std::string, std::string>& textToKey, std::initializer_list<const char*> keys,
                              const vxplat::Bundle& bundle, const std::string& table) {
  for (const char* key : keys) PairLocalized(keyToText, textToKey, std::string(key), key, bundle, table);
}

}  // namespace localized_maps
