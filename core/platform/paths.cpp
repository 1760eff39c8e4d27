#include "core/platform/paths.h"

namespace {

inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

void ConvertToUnixPath(char *text) {
  if (text == nullptr)
    return;
  for (; *text != 0; ++text)
    *text = *text == '\\' ? '/' : Lower(*text);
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
