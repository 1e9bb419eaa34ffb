// The small tag-stack parser both region readers of the scan-bed analysis
// use. A statement runs from a "<" to the next ">"; the open elements sit on
// a short stack; a name is accepted only at the depth its vocabulary gives
// it, and an element's content goes to a handler when the element closes.
// It is not a general XML parser: attributes, blanks inside tags,
// self-closing tags and entities are not understood, and a rejected
// statement without an end tag (a declaration, a comment) is dropped.
//
// The parser never reads outside the buffer it is given and needs no
// terminating zero; every length and position is an int.
#pragma once

#include <functional>

namespace scanbed {

// One name of a vocabulary: the depth it is accepted at (the root is 1),
// whether its element must have content, and a key the reader dispatches on.
struct TagWord {
  const char* name;
  int depth;
  bool data;
  int key;
};

// The entry of `words` named exactly by the `length` bytes at `name` at
// `depth`, or null.
const TagWord* FindTagWord(const TagWord* words, int count, const char* name, int length, int depth);

// The next statement at or after `from` (positions from ... length - 1 are
// examined). A "<" or ">" right after a backslash that does not itself
// follow a backslash neither starts nor ends a statement. `start` is the
// "<", `end` the index just after the ">". Returns 0.
int FindNextStatement(const char* buffer, int length, int from, int& start, int& end, bool& found);

// How one reader parses: its vocabulary, the deepest nesting it allows and
// the result codes of the three structural failures.
struct TagStackRules {
  const TagWord* words;
  int wordCount;
  int maxDepth;        // at most kMaxTagDepth
  int tooDeep;         // an opening statement past maxDepth
  int broken;          // "<>", an end tag that matches no open element
  int missingContent;  // an element that needs content closes without any
};

inline constexpr int kMaxTagDepth = 8;

// Called when an accepted element closes: its vocabulary entry, its depth
// and its content (zero-terminated, `dataLength` bytes; a single blank for an
// element that needs none). A negative result stops the parse with it.
using TagHandler = std::function<int(const TagWord& word, int depth, char* data, int dataLength)>;

// Parses the `length` bytes at `buffer`. Returns 0 when the statements run
// out (elements still open are left so), a structural code of `rules`, -1
// when memory runs out, or the handler's negative result.
int ParseTagStack(const char* buffer, int length, const TagStackRules& rules, const TagHandler& handler);

// Number conversions of element content, whatever the process locale. Both
// skip leading white space and take an optional sign, as strtol and strtod
// do, and read no further than the text's terminating zero.
// The integer at the start of `text`; false when it lies outside the int
// range (0 when the text starts with no number).
bool ReadContentInteger(const char* text, int& value);
// As above, made absolute; false also for the int minimum.
bool ReadContentMagnitude(const char* text, int& value);
// The floating-point number at the start of `text`; false when it is not
// finite.
bool ReadContentReal(const char* text, double& value);

// Whether any byte of the buffer is 255.
bool HoldsByte255(const char* buffer, int length);

}  // namespace scanbed
