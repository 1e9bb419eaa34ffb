/*
 * Scans a byte buffer for angle-bracket statements and matches them as nested elements on a
 * fixed-size stack. ParseTagStack takes statements from FindNextStatement, looks up names and
 * depths through FindTagWord, and hands over an element's content when its end tag arrives, so
 * inner elements reach the handler before the ones enclosing them. The stack holds offsets into
 * the buffer, which must therefore stay unchanged during the parse. The number readers turn
 * content into values and leave the output untouched when they return false.
 */
#include "Dravik/scanbed/TagStackParser.h"

#include <locale.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed {

namespace {

// A "<" or ">" at `i` that a lone backslash escapes.
bool Escaped(const char* b, int i) { return i >= 1 && b[i - 1] == '\\' && !(i >= 2 && b[i - 2] == '\\'); }

// One open element: where its name lies in the buffer and where its opening
// statement ends.
struct OpenElement {
  int nameStart = 0;
  int nameLength = 0;
  int statementEnd = 0;
};

locale_t CLocale() {
  // Created once on first use and kept for the life of the process, so callers must not free it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

const TagWord* FindTagWord(const TagWord* words, int count, const char* name, int length, int depth) {
  if (name == nullptr || length < 1) return nullptr;
  for (int i = 0; i < count; ++i) {
    const TagWord& w = words[i];
    if (w.depth == depth && std::strlen(w.name) == static_cast<std::size_t>(length) &&
        std::memcmp(w.name, name, static_cast<std::size_t>(length)) == 0)
      return &w;
  }
  return nullptr;
}

int FindNextStatement(const char* buffer, int length, int from, int& start, int& end, bool& found) {
  found = false;
  if (buffer == nullptr) return 0;
  int i = from < 0 ? 0 : from;
  while (i < length && (buffer[i] != '<' || Escaped(buffer, i))) ++i;
  if (i >= length) return 0;
  int j = i + 1;
  while (j < length && (buffer[j] != '>' || Escaped(buffer, j))) ++j;
  // A "<" that is never closed counts as no statement, so ParseTagStack ends there with 0 and
  // ignores the tail.
  if (j >= length) return 0;
  start = i;
  end = j + 1;
  found = true;
  return 0;
}

int ParseTagStack(const char* buffer, int length, const TagStackRules& rules, const TagHandler& handler) {
  std::array<OpenElement, kMaxTagDepth> stack{};
  // The clamp keeps depth - 1 inside the stack even when the rules ask for more levels.
  const int maxDepth = rules.maxDepth < kMaxTagDepth ? rules.maxDepth : kMaxTagDepth;
  int depth = 0;
  int position = 0;
  for (;;) {
    int start = 0, end = 0;
    bool found = false;
    FindNextStatement(buffer, length, position, start, end, found);
    if (!found) return 0;
    position = end;

    // For "<a>12</a>" the end tag has start 5 and end 9, so its name starts at 7 and has length 9
    // - 5 - 3 = 1.
    if (buffer[start + 1] == '/' && end - start > 2) {
      // A closing statement: it must name the innermost open element.
      const int nameStart = start + 2, nameLength = end - start - 3;
      if (depth == 0) return rules.broken;
      const OpenElement& open = stack[static_cast<std::size_t>(depth - 1)];
      if (nameLength != open.nameLength ||
          std::memcmp(buffer + nameStart, buffer + open.nameStart, static_cast<std::size_t>(nameLength)) != 0)
        return rules.broken;
      const TagWord* word = FindTagWord(rules.words, rules.wordCount, buffer + open.nameStart, open.nameLength, depth);
      if (word == nullptr) return rules.broken;  // only accepted names are ever on the stack
      int result;
      if (word->data) {
        // The content is the raw span between the two tags, including any nested markup. In
        // "<a>12</a>" it is 5 - 3 = 2 bytes.
        const int contentLength = start - open.statementEnd;
        if (contentLength <= 0) return rules.missingContent;
        AnalysisBuffer<char> content = MakeAnalysisBuffer<char>(static_cast<std::size_t>(contentLength) + 1);
        if (content == nullptr) return -1;
        std::memcpy(content.get(), buffer + open.statementEnd, static_cast<std::size_t>(contentLength));
        content[static_cast<std::size_t>(contentLength)] = '\0';
        result = handler(*word, depth, content.get(), contentLength);
      } else {
        // The handler takes a writable char pointer, so the blank is a local array, not a string
        // literal.
        char blank[] = " ";
        result = handler(*word, depth, blank, 1);
      }
      if (result < 0) return result;
      --depth;
      continue;
    }

    // Any other statement opens an element; one outside the vocabulary is
    // dropped at once, so its end tag (if any) meets the enclosing element.
    if (++depth > maxDepth) return rules.tooDeep;
    const int nameStart = start + 1, nameLength = end - start - 2;
    if (nameLength < 1) return rules.broken;
    if (FindTagWord(rules.words, rules.wordCount, buffer + nameStart, nameLength, depth) == nullptr) {
      --depth;
      continue;
    }
    // Pushed only after the lookup succeeds, which is what lets the closing branch find the word
    // again at the same depth.
    stack[static_cast<std::size_t>(depth - 1)] = OpenElement{nameStart, nameLength, end};
  }
}

bool ReadContentInteger(const char* text, int& value) {
  errno = 0;
  char* rest = nullptr;
  const long v = strtol_l(text, &rest, 10, CLocale());
  // strtol_l reports overflow only through errno, hence the reset above. Where long is no wider
  // than int, the clamped result would pass the range comparison alone.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool ReadContentMagnitude(const char* text, int& value) {
  int v = 0;
  // INT_MIN has no positive counterpart in int, so negating it would overflow.
  if (!ReadContentInteger(text, v) || v == INT_MIN) return false;
  value = v < 0 ? -v : v;
  return true;
}

bool ReadContentReal(const char* text, double& value) {
  char* rest = nullptr;
  const double v = strtod_l(text, &rest, CLocale());
  // Rejects overflow to infinity as well as the literal texts "inf" and "nan", which strtod_l
  // accepts.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool HoldsByte255(const char* buffer, int length) {
  // Read as unsigned because a signed char would hold this byte as -1 and never equal 255.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer);
  for (int i = 0; i < length; ++i)
    if (b[i] == 255) return true;
  return false;
}

}  // namespace scanbed
