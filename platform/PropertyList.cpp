/*
 * Holds property-list values as a tree and converts them to and from XML and binary text and files
 * through libplist. Reading goes from the file to bytes, through a bounds check, into a libplist
 * tree, and from there by FromNode into PlistValue; writing runs the other way through ToNode.
 * Both conversions are all or nothing: one bad value fails the whole tree, and the caller's output
 * is replaced only on success. Accessors do not fail on a wrong kind but answer with a zero,
 * false, empty or null value, so callers that care must check the kind first.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/AtomicWrite.h"
#include "platform/FileRead.h"

namespace vxplat {

// ---------------------------------------------------------------------------
// The value tree.

PlistValue PlistValue::Dictionary() { return PlistValue(); }

// A default-constructed value is a dictionary, so each of the other factories must set kind_ as
// well as its own field.
PlistValue PlistValue::Array() {
  PlistValue v;
  v.kind_ = Kind::Array;
  return v;
}

PlistValue PlistValue::String(std::string text) {
  PlistValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(text);
  return v;
}

PlistValue PlistValue::Integer(std::int64_t value) {
  PlistValue v;
  v.kind_ = Kind::Integer;
  v.int_ = value;
  return v;
}

PlistValue PlistValue::Real(double value) {
  PlistValue v;
  v.kind_ = Kind::Real;
  v.real_ = value;
  return v;
}

PlistValue PlistValue::Boolean(bool value) {
  PlistValue v;
  v.kind_ = Kind::Boolean;
  v.bool_ = value;
  return v;
}

PlistValue PlistValue::Data(std::vector<std::uint8_t> bytes) {
  PlistValue v;
  v.kind_ = Kind::Data;
  v.bytes_ = std::move(bytes);
  return v;
}

PlistValue PlistValue::Date(double seconds) {
  PlistValue v;
  v.kind_ = Kind::Date;
  // Dates share real_ with reals, and kind_ alone tells them apart: real() on a date gives 0.0, as
  // date() does on a real.
  v.real_ = seconds;
  return v;
}

const std::string& PlistValue::string() const {
  // The result is a reference, so the fallback for other kinds has to be an object that outlives
  // the call.
  static const std::string kEmpty;
  return kind_ == Kind::String ? text_ : kEmpty;
}

std::int64_t PlistValue::integer() const {
  if (kind_ == Kind::Integer) return int_;
  if (kind_ == Kind::Real) {
    // Casting NaN or an out-of-range double to an integer is undefined, so these cases are settled
    // first. The upper literal rounds to 2^63 as a double, one above INT64_MAX, hence >= rather
    // than >. Values in range drop their fraction: 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(real_)) return 0;
    if (real_ >= 9223372036854775807.0) return INT64_MAX;
    if (real_ <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(real_);
  }
  return 0;
}

double PlistValue::real() const {
  if (kind_ == Kind::Real) return real_;
  if (kind_ == Kind::Integer) return static_cast<double>(int_);
  return 0.0;
}

bool PlistValue::boolean() const { return kind_ == Kind::Boolean && bool_; }

const std::vector<std::uint8_t>& PlistValue::data() const {
  static const std::vector<std::uint8_t> kEmpty;
  return kind_ == Kind::Data ? bytes_ : kEmpty;
}

double PlistValue::date() const { return kind_ == Kind::Date ? real_ : 0.0; }

std::size_t PlistValue::size() const {
  if (kind_ == Kind::Array) return items_.size();
  if (kind_ == Kind::Dictionary) return entries_.size();
  return 0;
}

const PlistValue* PlistValue::at(std::size_t index) const {
  if (kind_ != Kind::Array || index >= items_.size()) return nullptr;
  return &items_[index];
}

PlistValue& PlistValue::append(PlistValue value) {
  // Appending to another kind discards what it held and starts an empty array. The returned
  // reference may become invalid at the next append.
  if (kind_ != Kind::Array) *this = Array();
  items_.push_back(std::move(value));
  return items_.back();
}

const PlistValue* PlistValue::find(std::string_view key) const {
  if (kind_ != Kind::Dictionary) return nullptr;
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

PlistValue* PlistValue::find(std::string_view key) {
  // Shares the const lookup; removing const is allowed because this overload runs on a non-const
  // object.
  return const_cast<PlistValue*>(static_cast<const PlistValue*>(this)->find(key));
}

PlistValue& PlistValue::set(std::string key, PlistValue value) {
  if (kind_ != Kind::Dictionary) *this = Dictionary();
  // An existing key keeps its place in the order and only its value changes; a new key goes to the
  // end. This also keeps keys unique, which find() and erase() rely on when they stop at the first
  // match.
  if (PlistValue* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  return entries_.back().second;
}

bool PlistValue::erase(std::string_view key) {
  if (kind_ != Kind::Dictionary) return false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

// Iterative, so that a tree of any depth is marked without recursion.
void PlistValue::markTree(bool isMutable) {
  std::vector<PlistValue*> pending{this};
  while (!pending.empty()) {
    PlistValue* v = pending.back();
    pending.pop_back();
    v->mutable_ = isMutable;
    // The stored pointers stay valid because the walk changes flags only and does not resize a
    // container.
    for (PlistValue& item : v->items_) pending.push_back(&item);
    for (Entry& e : v->entries_) pending.push_back(&e.second);
  }
}

PlistValue PlistValue::immutableCopy() const {
  // The whole tree is copied before marking, so the original keeps its flags.
  PlistValue copy = *this;
  copy.markTree(false);
  return copy;
}

PlistValue PlistValue::mutableDeepCopy() const {
  PlistValue copy = *this;
  copy.markTree(true);
  return copy;
}

// The mutable flag is not compared, so a value equals its immutable copy. Kinds must match:
// integer 1 and real 1.0 differ. Dictionaries compare in stored order, so the same pairs set in
// another order are unequal. Two NaNs count as equal here, unlike with plain ==.
bool PlistValue::operator==(const PlistValue& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Dictionary: return entries_ == o.entries_;
    case Kind::Array: return items_ == o.items_;
    case Kind::String: return text_ == o.text_;
    case Kind::Integer: return int_ == o.int_;
    case Kind::Real:
    case Kind::Date: return real_ == o.real_ || (std::isnan(real_) && std::isnan(o.real_));
    case Kind::Boolean: return bool_ == o.bool_;
    case Kind::Data: return bytes_ == o.bytes_;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Conversion to and from libplist nodes.

namespace {

// Property lists from files are untrusted: CheckPropertyListBounds has
// bounded the nesting before libplist built the tree; the walk keeps its own
// bound for trees that came from anywhere else.
constexpr int kMaxDepth = kMaxPropertyListDepth;

// Frees the root and with it the whole libplist tree; child nodes are borrowed and must not be put
// in a NodePtr.
struct NodeDeleter {
  void operator()(void* node) const {
    if (node) plist_free(static_cast<plist_t>(node));
  }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// libplist hands a date out as whole seconds truncated toward zero and the
// microseconds of the rest, unsigned and truncated: -3.25 comes as (-3,
// 250000). (Within the second before the epoch the sign is lost: -0.5 comes
// as (0, 500000).)
double DateFromParts(std::int32_t sec, std::int32_t usec) {
  const double fraction = static_cast<double>(usec) / 1e6;
  return sec < 0 ? static_cast<double>(sec) - fraction : static_cast<double>(sec) + fraction;
}

// A date node for `seconds`. libplist keeps sec + usec / 1e6 as a double and
// truncates when it hands it out again, so a value whose double falls just
// below its microsecond would lose one on every write and read. Of the
// neighbouring microsecond counts, the one whose node reads back nearest to
// `seconds` is used, so a date read and written again stays the same.
plist_t NewDateNode(double seconds) {
  const double s = std::floor(seconds);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused along
  // with infinities and seconds beyond 32 bits.
  if (!(s >= -2147483648.0 && s <= 2147483647.0)) return nullptr;
  // For -3.25 the floor is -4 and the rest 0.75, so base is -4000000 + 750000 = -3250000
  // microseconds.
  const auto base = static_cast<std::int64_t>(s) * 1000000 + std::llround((seconds - s) * 1e6);
  plist_t best = nullptr;
  double bestError = 0;
  for (std::int64_t total : {base, base + 1, base - 1}) {
    // Division rounding down, so the microseconds passed on are never negative: -3250000 gives
    // second -4 and 750000, while -3000000 gives exactly -3 and 0.
    const std::int64_t sec = total >= 0 ? total / 1000000 : -((-total + 999999) / 1000000);
    if (sec < INT32_MIN || sec > INT32_MAX) continue;
    plist_t node = plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(total - sec * 1000000));
    std::int32_t rs = 0, rus = 0;
    plist_get_date_val(node, &rs, &rus);
    const double error = std::fabs(DateFromParts(rs, rus) - seconds);
    // At most one node is kept and the losers are freed at once. On a tie the earlier candidate
    // stays, and base is tried first.
    if (!best || error < bestError) {
      if (best) plist_free(best);
      best = node;
      bestError = error;
    } else {
      plist_free(node);
    }
  }
  return best;
}

// `depth` counts the levels above `node`.
bool FromNode(plist_t node, PlistValue& out, int depth, std::string& error) {
  // The root comes in at depth 0, so kMaxDepth levels are accepted and the next one is refused.
  if (depth >= kMaxDepth) {
    error = "property list nested too deeply";
    return false;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      PlistValue dict = PlistValue::Dictionary();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) {
        error = "cannot walk a dictionary";
        return false;
      }
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        // The key is a fresh allocation that must be freed on every path, while val still belongs
        // to the tree. A null val marks the end.
        plist_dict_next_item(node, it, &key, &val);
        if (!val) {
          std::free(key);
          break;
        }
        PlistValue child;
        ok = FromNode(val, child, depth + 1, error);
        if (ok) dict.set(key ? key : "", std::move(child));
        std::free(key);
        if (!ok) break;
      }
      // Reached on success and failure alike, which is why the loop breaks on an error instead of
      // returning.
      std::free(it);
      if (!ok) return false;
      out = std::move(dict);
      return true;
    }
    case PLIST_ARRAY: {
      PlistValue arr = PlistValue::Array();
      std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i) {
        PlistValue child;
        if (!FromNode(plist_array_get_item(node, i), child, depth + 1, error)) return false;
        arr.append(std::move(child));
      }
      out = std::move(arr);
      return true;
    }
    case PLIST_STRING: {
      // Read with its length: a string holding a NUL is refused, not cut.
      std::uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      if (s && std::memchr(s, 0, len)) {
        error = "property list holds a NUL character in a string";
        return false;
      }
      out = PlistValue::String(s ? std::string(s, len) : std::string());
      return true;
    }
    case PLIST_UINT: {
      // Integers are held as their 64-bit pattern; read them as signed.
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // A pattern of 64 one bits therefore reads as -1.
      out = PlistValue::Integer(static_cast<std::int64_t>(u));
      return true;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      out = PlistValue::Real(d);
      return true;
    }
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = PlistValue::Boolean(b != 0);
      return true;
    }
    case PLIST_DATA: {
      std::uint64_t len = 0;
      const auto* p = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &len));
      out = PlistValue::Data(std::vector<std::uint8_t>(p, p + (p ? len : 0)));
      return true;
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      out = PlistValue::Date(DateFromParts(sec, usec));
      return true;
    }
    default:
      error = "unsupported property-list value";
      return false;
  }
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    std::size_t len;
    unsigned cp;
    if (c < 0x80) { ++i; continue; }
    // Bytes 80 to C1 cannot start a character: they are continuation bytes or leads of overlong
    // two-byte forms. Leads above F4 would pass 0x10FFFF.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (n - i < len) return false;
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
    // 0x20AC.
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0 (overlong), ED A0 80 to
    // 0xD800 (a surrogate), and F4 90 80 80 to 0x110000 (too large). Two-byte forms need no test,
    // as their lead range already rules out overlong ones.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// A string libplist can write: no NUL (it takes C strings), and for the
// binary form well-formed UTF-8 (its UTF-16 conversion garbles anything else
// into a list it cannot read back).
bool Writable(const std::string& text, bool binary) {
  return text.find('\0') == std::string::npos && (!binary || IsUtf8(text));
}

// Builds a node that the caller owns, or returns null when something in the tree cannot be
// written: a string or key that fails Writable, a date out of range, or nesting beyond kMaxDepth.
plist_t ToNode(const PlistValue& v, int depth, bool binary) {
  if (depth >= kMaxDepth) return nullptr;
  switch (v.kind()) {
    case PlistValue::Kind::Dictionary: {
      plist_t d = plist_new_dict();
      for (const auto& [key, child] : v.entries()) {
        plist_t c = Writable(key, binary) ? ToNode(child, depth + 1, binary) : nullptr;
        if (!c) {
          // Children already added belong to the container, so freeing it releases the partial
          // tree.
          plist_free(d);
          return nullptr;
        }
        plist_dict_set_item(d, key.c_str(), c);
      }
      return d;
    }
    case PlistValue::Kind::Array: {
      plist_t a = plist_new_array();
      for (const PlistValue& child : v.items()) {
        plist_t c = ToNode(child, depth + 1, binary);
        if (!c) {
          plist_free(a);
          return nullptr;
        }
        plist_array_append_item(a, c);
      }
      return a;
    }
    case PlistValue::Kind::String:
      return Writable(v.string(), binary) ? plist_new_string(v.string().c_str()) : nullptr;
    // The reverse of the cast in FromNode: -1 goes in as 2^64 - 1, which casts back to -1.
    case PlistValue::Kind::Integer: return plist_new_uint(static_cast<std::uint64_t>(v.integer()));
    case PlistValue::Kind::Real: return plist_new_real(v.real());
    case PlistValue::Kind::Boolean: return plist_new_bool(v.boolean() ? 1 : 0);
    case PlistValue::Kind::Data:
      return plist_new_data(reinterpret_cast<const char*>(v.data().data()), v.data().size());
    case PlistValue::Kind::Date: return NewDateNode(v.date());
  }
  return nullptr;
}

}  // namespace

bool ParsePropertyList(std::string_view bytes, PlistValue& out, std::string* error) {
  std::string err;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Has to come before either libplist parser, which would otherwise build the tree from unchecked
  // nesting.
  if (!CheckPropertyListBounds(bytes, &err)) return fail(err);
  plist_t root = nullptr;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  } else {
    // The XML parser accepts a document cut short; a file that was cut
    // (a failed write, say) must not pass for a smaller valid one.
    std::string_view trimmed = bytes;
    // strchr also finds the terminator of its set, so a trailing NUL would count as white space
    // without the second test.
    while (!trimmed.empty() && std::strchr(" \t\r\n", trimmed.back()) && trimmed.back() != 0)
      trimmed.remove_suffix(1);
    // Text ending in "</plist>" and a line break passes, while text with a "<plist" tag that stops
    // after "</dict>" is refused. Text without that tag is left for the parser to judge.
    if (trimmed.find("<plist") != std::string_view::npos &&
        (trimmed.size() < 8 || trimmed.substr(trimmed.size() - 8) != "</plist>"))
      return fail("property list is incomplete (no closing </plist>)");
    // The XML parser wants to find the text's end; hand it a terminated copy.
    std::string text(bytes);
    plist_from_xml(text.c_str(), static_cast<std::uint32_t>(text.size()), &root);
  }
  // Takes ownership before the checks that follow, so every return below frees the tree.
  NodePtr holder(root);
  if (!root) return fail("not a valid property list");
  PlistValue result;
  if (!FromNode(root, result, 0, err)) return fail(err);
  out = std::move(result);
  return true;
}

std::string ToXmlPropertyList(const PlistValue& value) {
  NodePtr node(ToNode(value, 0, false));
  // An empty string is the failure answer here and in the binary form; WritePropertyListFile tests
  // for it.
  if (!node) return std::string();
  char* xml = nullptr;
  std::uint32_t len = 0;
  plist_to_xml(static_cast<plist_t>(node.get()), &xml, &len);
  // The text is copied out by its length, because libplist's buffer is freed before returning.
  std::string out(xml ? xml : "", xml ? len : 0);
  if (xml) plist_to_xml_free(xml);
  return out;
}

std::string ToBinaryPropertyList(const PlistValue& value) {
  // Passing true adds the UTF-8 check, so a string with malformed bytes may convert to XML and
  // still be refused here.
  NodePtr node(ToNode(value, 0, true));
  if (!node) return std::string();
  char* bin = nullptr;
  std::uint32_t len = 0;
  plist_to_bin(static_cast<plist_t>(node.get()), &bin, &len);
  std::string out(bin ? bin : "", bin ? len : 0);
  if (bin) plist_to_bin_free(bin);
  return out;
}

bool ReadPropertyListFile(const std::string& path, PlistValue& out, std::string* error) {
  std::string bytes;
  if (!ReadRegularFile(path, kMaxPropertyListBytes, bytes, error, FinalLink::Refuse)) return false;
  std::string why;
  if (!ParsePropertyList(bytes, out, &why)) {
    // Parse errors get the path put in front; an error from ReadRegularFile is passed on as it
    // came.
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

bool WritePropertyListFile(const std::string& path, const PlistValue& value, std::string* error) {
  // The value is converted in full before the file is touched, so one that cannot be written
  // leaves the existing file as it was.
  std::string xml = ToXmlPropertyList(value);
  if (xml.empty()) {
    if (error) *error = path + ": value cannot be written as a property list";
    return false;
  }
  return WriteFileAtomically(path, xml, error);
}

}  // namespace vxplat
