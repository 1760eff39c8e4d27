// The encodings of text files read by the preprocessor: 8-bit text (UTF-8, with or without its
// byte order mark), and 16-bit or 32-bit Unicode marked by a byte order mark, which are
// converted to UTF-8 once when the file is opened. Pure functions over one stream; any thread.
#pragma once

#include <cstdint>

class QIStream;
class QOStream;

// Results of DetectTextEncoding.
constexpr int32_t TextEncoding8Bit = 0;
constexpr int32_t TextEncodingUtf32LE = 1;
constexpr int32_t TextEncodingUtf16LE = 2;
constexpr int32_t TextEncodingUtf16BE = 3;

// Reads the byte order mark at the stream's start and leaves the stream at the first byte of
// text (after the mark). FF FE 00 00: 32-bit little-endian; FF FE: 16-bit little-endian; FE FF:
// 16-bit big-endian, after ReportLog "Big-endian unicode not supported"; EF BB BF and anything
// else: 8-bit.
int32_t DetectTextEncoding(QIStream &in);

// Reads the rest of the stream as units of the encoding and appends them to out as UTF-8.
// Surrogate pairs become one 4-byte sequence; lone surrogates and units above 0x10FFFF become
// U+FFFD, so the output is valid UTF-8 whatever the input. A trailing partial unit is dropped.
void ConvertTextToUtf8(QIStream &in, int32_t encoding, QOStream &out);

// The stream to read a text file through: the file itself (after any UTF-8 mark) for 8-bit
// text, else a memory stream over the converted text (the file stream is then deleted). Takes
// ownership of file; the caller owns the result.
QIStream *OpenTextAsUtf8(QIStream *file);
