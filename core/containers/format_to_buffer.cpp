#include "core/containers/format_to_buffer.h"

#include <cstdarg>
#include <cstdio>

int FormatToBuffer(char *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(buffer, FormatBufferSize, format, args);
  va_end(args);
  if (length < 0)
    buffer[0] = 0;
  return length;
}
