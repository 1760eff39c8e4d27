// Script source text (`SourceDoc`) and a read position in it (`SourceDocPos`) with the reading
// operations of the expression compiler. A position shares the document's text and owns nothing
// else; copies are cheap and freely made. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

// A piece of script source and the file it came from ("" when it came from no file).
struct SourceDoc {
  SourceDoc() = default;
  SourceDoc(const RefString &fileName, const RefString &content)
      : fileName(fileName), content(content) {}

  RefString fileName;
  RefString content;
};

// A read position: file name and line (first is 1) of the current character, the text and the
// byte offset in it. Reading changes only the file name, the line and the offset; the offset
// always stays within the text (on its terminating NUL at the end). Text produced by reading is
// the only allocation. Characters are classified as unsigned bytes with their ASCII meaning:
// bytes of 0x80 and above are neither blanks nor letters.
struct SourceDocPos {
  SourceDocPos() = default;
  SourceDocPos(const RefString &fileName, int32_t line, const RefString &sourceText, int32_t offset)
      : fileName(fileName), line(line), sourceText(sourceText), offset(offset) {}
  // At the start of the document, line 1.
  explicit SourceDocPos(const SourceDoc &doc) : fileName(doc.fileName), sourceText(doc.content) {}

  // The character at the offset; NUL at the end.
  char GetChar() const { return sourceText.Data()[offset]; }
  const char *Current() const { return sourceText.Data() + offset; }
  // The caller knows the n characters are there (none of them NUL).
  void Advance(int32_t n) { offset += n; }
  // Over blanks and "#line" markers, counting line feeds; stops on anything else.
  void SkipWhiteSpace();
  // Consumes a well-formed "#line N "file"" marker with the rest of its line and sets the line
  // and file name from it; false (and nothing changed) when the text at the offset is none.
  bool ReadLineDirective();
  // The run of ASCII letters, digits and "_" at the offset (empty when none); no move.
  RefString PeekIdentifier() const;
  int32_t PeekIdentifierLength() const;
  // Up to n characters from the offset, stopping before a blank or NUL, then a NUL (the buffer
  // holds n + 1); answers the count copied. No move.
  int32_t PeekChars(char *buffer, int32_t n) const;
  // "0x"/"$" hexadecimal (32 bits, read as signed) or the C locale's strtod forms; false and no
  // move when there is no number at the offset.
  bool ReadNumber(float &value);
  // A text in double or single quotes (the opening one at the offset); a doubled quote stands for
  // one, markers inside are dropped. False on an unterminated text (value holds what was read).
  bool ReadString(RefString &value);
  // From just after a "{": the text up to the matching "}" (quoted braces do not count, markers
  // dropped), the offset moved past it. False when the text ends first.
  bool ReadBlock(RefString &value);

  RefString fileName;
  int32_t line = 1;
  RefString sourceText;
  int32_t offset = 0;
};

// ASCII classes on unsigned bytes (the C locale's isspace, isalpha, isalnum and isxdigit).
inline bool IsScriptBlank(char c) {
  return c == ' ' || (static_cast<unsigned char>(c) >= 9 && static_cast<unsigned char>(c) <= 13);
}
inline bool IsScriptLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsScriptDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsScriptNameChar(char c) { return IsScriptLetter(c) || IsScriptDigit(c) || c == '_'; }
