#include "platform/PropertyListBounds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxplat {
namespace {

constexpr std::size_t kMaxDepth = static_cast<std::size_t>(kMaxPropertyListDepth);

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

std::string deepError() { return "property list nested more than " + std::to_string(kMaxDepth) + " levels deep"; }
std::string manyError() { return "property list holds more than " + std::to_string(kMaxPropertyListValues) + " values"; }

// ---------------------------------------------------------------------------
// XML. The scan is built so that no reading of the text, however lenient,
// can find more nesting than it counted: the only stretches it skips
// (comments, CDATA, processing instructions, declarations, quoted attribute
// values) may not hold anything that looks like markup, and every element
// must be closed by its own name.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A '<' that starts a tag, a closing tag, a comment or a declaration.
bool holdsMarkup(std::string_view s) {
  for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    if (i + 1 >= s.size()) return true;  // cut at the end: could begin anything
    const char c = s[i + 1];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c == '/' || c == '!' ||
        c == '?')
      return true;
  }
  return false;
}

// Every numeric character reference ("&#...;") anywhere in the text must be
// well formed and name a character other than NUL.
bool checkCharacterReferences(std::string_view s, std::string* error) {
  for (std::size_t i = s.find("&#"); i != std::string_view::npos; i = s.find("&#", i + 2)) {
    std::size_t j = i + 2;
    const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; j < s.size(); ++j, ++digits) {
      const char c = s[j];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
      if (value > 0x10FFFF) value = 0x110000;  // saturate: out of range either way
    }
    if (digits == 0 || j >= s.size() || s[j] != ';')
      return fail(error, "malformed character reference in the property list");
    if (value == 0) return fail(error, "property list holds a NUL character (&#0;)");
    if (value > 0x10FFFF) return fail(error, "character reference beyond Unicode in the property list");
  }
  return true;
}

// The text of an <integer> element: a whole number, decimal with an
// optional sign or hexadecimal after "0x", between optional blanks. Any
// other text (a fraction, nothing at all) would be read as some other
// number by a lenient parser.
bool wholeNumber(std::string_view t) {
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    for (char c : t)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  }
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

bool checkXml(std::string_view s, std::string* error) {
  if (std::memchr(s.data(), 0, s.size()))
    return fail(error, "property list holds a NUL byte (XML allows none)");
  if (!checkCharacterReferences(s, error)) return false;
  std::vector<std::string_view> open;  // names of the elements not yet closed
  std::size_t integerAt = 0;            // where the text of the open <integer> starts
  std::size_t values = 0;
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skipTo = [&](std::size_t from, std::string_view end, const char* what) -> bool {
    const std::size_t at = s.find(end, from);
    if (at == std::string_view::npos) return fail(error, std::string("property list has an unterminated ") + what);
    if (holdsMarkup(s.substr(from, at - from)))
      return fail(error, std::string("property list has markup inside ") + what);
    i = at + end.size();
    return true;
  };
  auto nameEnd = [&](std::size_t from) {
    while (from < n && !isSpace(s[from]) && s[from] != '/' && s[from] != '>' && s[from] != '<' && s[from] != '"' &&
           s[from] != '\'')
      ++from;
    return from;
  };
  while (i < n) {
    i = s.find('<', i);
    if (i == std::string_view::npos) break;
    std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      if (!skipTo(i + 4, "-->", "a comment")) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skipTo(i + 9, "]]>", "a CDATA section")) return false;
    } else if (rest.starts_with("<?")) {
      if (!skipTo(i + 2, "?>", "a processing instruction")) return false;
    } else if (rest.starts_with("<!")) {
      if (!skipTo(i + 2, ">", "a declaration")) return false;
    } else if (rest.starts_with("</")) {
      const std::size_t from = i + 2, to = nameEnd(from);
      std::size_t j = to;
      while (j < n && isSpace(s[j])) ++j;
      if (to == from || j >= n || s[j] != '>') return fail(error, "property list has a malformed closing tag");
      const std::string_view name = s.substr(from, to - from);
      if (open.empty() || open.back() != name)
        return fail(error, "property list closes <" + std::string(name) + "> where it is not open");
      if (name == "integer" && !wholeNumber(s.substr(integerAt, i - integerAt)))
        return fail(error, "property list has an <integer> that is no whole number (\"" +
                               std::string(s.substr(integerAt, std::min<std::size_t>(i - integerAt, 32))) + "\")");
      open.pop_back();
      i = j + 1;
    } else {
      const std::size_t from = i + 1, to = nameEnd(from);
      if (to == from) return fail(error, "property list has a malformed tag");
      // The tag ends at the first '>' outside quotes; quoted values may hold
      // neither '<' nor '>', so every reader ends the tag at the same place.
      std::size_t j = to;
      for (;;) {
        if (j >= n) return fail(error, "property list has an unterminated tag");
        const char c = s[j];
        if (c == '>') break;
        if (c == '<') return fail(error, "property list has a malformed tag");
        if (c == '"' || c == '\'') {
          const std::size_t close = s.find(c, j + 1);
          if (close == std::string_view::npos) return fail(error, "property list has an unterminated tag");
          const std::string_view quoted = s.substr(j + 1, close - j - 1);
          if (quoted.find_first_of("<>") != std::string_view::npos)
            return fail(error, "property list has '<' or '>' inside an attribute value");
          j = close;
        }
        ++j;
      }
      if (++values > kMaxPropertyListValues) return fail(error, manyError());
      if (s.substr(from, to - from) == "integer") {
        if (s[j - 1] == '/') return fail(error, "property list has an empty <integer/>");
        integerAt = j + 1;
      }
      if (s[j - 1] != '/') {
        open.push_back(s.substr(from, to - from));
        // The outer <plist> element holds the values.
        if (open.size() > kMaxDepth + 1) return fail(error, deepError());
      }
      i = j + 1;
    }
  }
  if (!open.empty()) return fail(error, "property list is incomplete (<" + std::string(open.back()) + "> is not closed)");
  return true;
}

// ---------------------------------------------------------------------------
// Binary ("bplist00"): the object table is walked from the top object
// without building anything. Each object is looked at once; the nesting and
// the number of values the tree would have (a shared object counts each time
// it is referred to) come from its children's.

std::uint64_t bigEndian(const unsigned char* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

bool validIntSize(unsigned size) { return size >= 1 && size <= 8; }

struct BinaryList {
  const unsigned char* data;
  std::size_t end;  // objects lie before the trailer
  unsigned offsetSize, refSize;
  std::uint64_t objects, top, tableAt;
};

// One container (or scalar) object as the walk sees it.
struct Object {
  std::size_t refsAt = 0;    // first child reference
  std::uint64_t refs = 0;    // number of child references (keys and values)
};

// Reads object `index`: checks its extent and its strings, and gives its
// child references.
bool readObject(const BinaryList& b, std::uint64_t index, Object& out, std::string* error) {
  const std::uint64_t off = bigEndian(b.data + b.tableAt + index * b.offsetSize, b.offsetSize);
  if (off < 8 || off >= b.end) return fail(error, "binary property list has an object outside the file");
  const unsigned char marker = b.data[off];
  const unsigned type = marker >> 4, info = marker & 0x0F;
  std::uint64_t at = off + 1;
  auto pastEnd = [&] { return fail(error, "binary property list has an object running past its end"); };
  auto extent = [&](std::uint64_t bytes) -> bool { return bytes <= b.end - at || pastEnd(); };
  std::uint64_t length = info;
  if (type >= 4 && type != 8 && info == 0x0F) {
    // A longer length follows as an integer object.
    if (!extent(1)) return false;
    const unsigned lenMarker = b.data[at];
    if ((lenMarker >> 4) != 1 || (lenMarker & 0x0F) > 3)
      return fail(error, "binary property list has a malformed length");
    const std::uint64_t size = std::uint64_t{1} << (lenMarker & 0x0F);
    ++at;
    if (!extent(size)) return false;
    length = bigEndian(b.data + at, size);
    at += size;
  }
  out = Object();
  switch (type) {
    case 0x0:  // null, booleans, fill
      return true;
    case 0x1:  // integer
    case 0x2:  // real
      return extent(std::uint64_t{1} << info);
    case 0x3:  // date
      return extent(8);
    case 0x4:  // data
      return extent(length);
    case 0x5:  // ASCII string
    case 0x7:  // UTF-8 string
      if (!extent(length)) return false;
      if (std::memchr(b.data + at, 0, length)) return fail(error, "property list holds a NUL character in a string");
      return true;
    case 0x6:  // UTF-16 string, `length` code units
      if (length > (b.end - at) / 2) return pastEnd();
      for (std::uint64_t k = 0; k < length; ++k)
        if (b.data[at + 2 * k] == 0 && b.data[at + 2 * k + 1] == 0)
          return fail(error, "property list holds a NUL character in a string");
      return true;
    case 0x8:  // UID
      return extent(std::uint64_t{info} + 1);
    case 0xA:  // array
    case 0xB:  // ordered set
    case 0xC:  // set
    case 0xD: {  // dictionary: the keys' references, then the values'
      const std::uint64_t refs = type == 0xD ? 2 * length : length;
      if (type == 0xD && length > UINT64_MAX / 2) return fail(error, "binary property list has a malformed length");
      if (refs > (b.end - at) / b.refSize) return pastEnd();
      out.refsAt = static_cast<std::size_t>(at);
      out.refs = refs;
      return true;
    }
    default:
      return fail(error, "binary property list has an unknown object type");
  }
}

bool checkBinary(std::string_view s, std::string* error) {
  const auto* d = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n < 8 + 1 + 32) return fail(error, "binary property list is cut short");
  const unsigned char* trailer = d + n - 32;
  BinaryList b{d, n - 32, trailer[6], trailer[7], bigEndian(trailer + 8, 8), bigEndian(trailer + 16, 8),
               bigEndian(trailer + 24, 8)};
  if (!validIntSize(b.offsetSize) || !validIntSize(b.refSize))
    return fail(error, "binary property list has a malformed trailer");
  if (b.objects == 0 || b.top >= b.objects) return fail(error, "binary property list has no top object");
  if (b.objects > kMaxPropertyListValues) return fail(error, manyError());
  if (b.tableAt < 8 || b.tableAt > b.end || b.objects > (b.end - b.tableAt) / b.offsetSize)
    return fail(error, "binary property list has its offset table outside the file");

  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::vector<std::uint8_t> state(b.objects, kUnseen);
  std::vector<std::uint16_t> depth(b.objects, 0);  // levels below and including the object
  std::vector<std::uint32_t> count(b.objects, 0);  // values of its tree, saturated past the bound
  struct Frame {
    std::uint64_t index;
    Object object;
    std::uint64_t next = 0;  // next child reference
    std::uint16_t depth = 1;
    std::uint64_t count = 1;
  };
  std::vector<Frame> path;
  auto enter = [&](std::uint64_t index) -> bool {
    if (path.size() >= kMaxDepth) return fail(error, deepError());
    Frame f;
    f.index = index;
    if (!readObject(b, index, f.object, error)) return false;
    state[index] = kOnPath;
    path.push_back(f);
    return true;
  };
  if (!enter(b.top)) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next < f.object.refs) {
      const std::uint64_t child = bigEndian(d + f.object.refsAt + f.next * b.refSize, b.refSize);
      ++f.next;
      if (child >= b.objects) return fail(error, "binary property list refers to a missing object");
      if (state[child] == kOnPath) return fail(error, "binary property list contains itself");
      if (state[child] == kDone) {
        if (depth[child] + 1 > f.depth) f.depth = static_cast<std::uint16_t>(depth[child] + 1);
        f.count += count[child];
        if (f.count > kMaxPropertyListValues) return fail(error, manyError());
        continue;
      }
      if (!enter(child)) return false;
      continue;
    }
    // All children seen: the object is done.
    const Frame done = f;
    path.pop_back();
    state[done.index] = kDone;
    depth[done.index] = done.depth;
    count[done.index] = static_cast<std::uint32_t>(done.count);
    if (!path.empty()) {
      Frame& parent = path.back();
      if (done.depth + 1 > parent.depth) parent.depth = static_cast<std::uint16_t>(done.depth + 1);
      parent.count += done.count;
      if (parent.count > kMaxPropertyListValues) return fail(error, manyError());
    }
  }
  if (depth[b.top] > kMaxDepth) return fail(error, deepError());
  return true;
}

}  // namespace

bool CheckPropertyListBounds(std::string_view bytes, std::string* error) {
  if (bytes.empty()) return fail(error, "empty property list");
  if (bytes.size() > kMaxPropertyListBytes)
    return fail(error, "property list larger than " + std::to_string(kMaxPropertyListBytes) + " bytes");
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) return checkBinary(bytes, error);
  return checkXml(bytes, error);
}

}  // namespace vxplat
