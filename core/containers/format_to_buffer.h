// Bounded formatting into a caller's buffer of FormatBufferSize bytes (C locale); any thread.
#pragma once

// Bytes of the buffers FormatToBuffer writes: at most 254 characters and a terminator.
constexpr int FormatBufferSize = 255;

// Formats into buffer (at least FormatBufferSize bytes), cutting the text at 254 characters;
// returns the length the complete text would have (negative on a format error, buffer "").
int FormatToBuffer(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
