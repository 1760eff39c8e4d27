#include "core/platform/paths.h"

#include <unistd.h>

#include <cstring>

namespace {

inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

void ConvertToUnixPath(char *text) {
  if (text == nullptr)
    return;
  if (*text == '/') {
    // The operator's part keeps its letters.
    while (*text != 0 && *text != '\\')
      ++text;
  }
  for (; *text != 0; ++text)
    *text = *text == '\\' ? '/' : Lower(*text);
}

bool OperatorPath(const char *text, char (&path)[MaxPathLength + 1]) {
  if (text == nullptr)
    return false;
  const size_t length = strlen(text);
  bool lowers = false;
  for (const char *c = text; *c != 0; ++c)
    lowers = lowers || Lower(*c) != *c;
  if (IsSeparator(text[0]) || text[0] == '~' || !lowers) {
    if (length > size_t(MaxPathLength))
      return false;
    memcpy(path, text, length + 1);
    return true;
  }
  if (getcwd(path, sizeof(path)) == nullptr)
    return false;
  size_t used = strlen(path);
  if (used == 0 || path[used - 1] != '/')
    path[used++] = '/';
  if (used + length > size_t(MaxPathLength))
    return false;
  memcpy(path + used, text, length + 1);
  return true;
}

void NormalizeFileName(char *text) {
  if (text == nullptr)
    return;
  char *out = text;
  for (const char *in = text; *in != 0; ++in) {
    if (IsSeparator(*in)) {
      if (out == text || out[-1] != '\\')
        *out++ = '\\';
    } else {
      *out++ = Lower(*in);
    }
  }
  if (out != text && out[-1] == '\\')
    --out;
  *out = 0;
}

bool HasDrivePrefix(const char *text) {
  if (text == nullptr)
    return false;
  for (; *text != 0 && *text != '\\'; ++text)
    if (*text == ':')
      return true;
  return false;
}

bool IsConfinedName(const char *text) {
  if (text == nullptr)
    return false;
  if (IsSeparator(text[0]) || text[0] == '~' || HasDrivePrefix(text))
    return false;
  for (const char *part = text; *part != 0;) {
    const char *end = part;
    while (*end != 0 && !IsSeparator(*end))
      ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.')
      return false;
    part = *end != 0 ? end + 1 : end;
  }
  return true;
}
