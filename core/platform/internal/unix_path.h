// The private copy of a "\"-style path in the operating system's form, made just before a
// call. A path longer than MaxPathLength is refused (errno ENAMETOOLONG) rather than cut, so
// no call ever acts on a shorter, different path.
#pragma once

#include <cerrno>
#include <cstring>

#include "core/platform/paths.h"

class UnixPath {
public:
  explicit UnixPath(const char *path) {
    _text[0] = 0;
    size_t length = path != nullptr ? std::strlen(path) : 0;
    _ok = length <= static_cast<size_t>(MaxPathLength);
    if (!_ok) {
      errno = ENAMETOOLONG;
      return;
    }
    std::memcpy(_text, path != nullptr ? path : "", length + 1);
    ConvertToUnixPath(_text);
  }
  // False when the path was too long.
  bool Ok() const { return _ok; }
  const char *Get() const { return _text; }

private:
  char _text[MaxPathLength + 1];
  bool _ok;
};
