#include "core/platform/wildcard.h"

namespace {

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

} // namespace

// Greedy scan that remembers only the last "*": when a later literal fails, that star takes
// one more character and the rest of the pattern is tried again. Earlier stars never need to
// take more, since the last one can absorb any longer run, so no deeper backtracking exists.
bool MatchWildcard(const char *text, const char *pattern) {
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text ? text : "");
  const unsigned char *p = reinterpret_cast<const unsigned char *>(pattern ? pattern : "");
  const unsigned char *afterStar = nullptr; // pattern position behind the last "*"
  const unsigned char *starText = nullptr;  // text position that star's run ends at
  while (*t != 0) {
    if (*p == '*') {
      afterStar = ++p;
      starText = t;
    } else if (*p != 0 && (*p == '?' || Fold(*p) == Fold(*t))) {
      ++p;
      ++t;
    } else if (afterStar != nullptr) {
      p = afterStar;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (*p == '*')
    ++p;
  return *p == 0;
}
