#include "script/source_doc.h"

#include <cstring>

#include "config/param_number.h"
#include "core/containers/auto_array.h"

namespace {

// Gathers the segments of a text read with markers or doubled quotes cut out. One segment (the
// usual case) becomes the result directly, without a copy through the buffer.
class SegmentGather {
public:
  explicit SegmentGather(const char *text) : _text(text) {}

  void Append(int32_t from, int32_t to) {
    if (to <= from)
      return;
    if (_segments == 0) {
      _first = from;
      _firstEnd = to;
    } else {
      if (_segments == 1)
        Put(_first, _firstEnd);
      Put(from, to);
    }
    ++_segments;
  }

  RefString Result() const {
    if (_segments == 0)
      return RefString();
    if (_segments == 1)
      return RefString(_text + _first, _firstEnd - _first);
    return RefString(_buffer.Data(), _buffer.Size());
  }

private:
  void Put(int32_t from, int32_t to) {
    const int32_t size = _buffer.Size(), n = to - from;
    if (_buffer.Capacity() < size + n)
      _buffer.Realloc(size + n > 2 * _buffer.Capacity() ? size + n : 2 * _buffer.Capacity());
    _buffer.Resize(size + n);
    memcpy(_buffer.Data() + size, _text + from, size_t(n));
  }

  const char *_text;
  int32_t _segments = 0;
  int32_t _first = 0, _firstEnd = 0;
  AutoArray<char, MemAllocLocal<char, 256>> _buffer;
};

// A "#" at i while reading quoted or braced text: the text so far is kept and a line marker
// dropped (setting the line and file name), reading going on after it; a "#" that is no marker
// stays in the text.
void SkipMarker(SourceDocPos &pos, SegmentGather &out, int32_t &i, int32_t &segment) {
  out.Append(segment, i);
  pos.offset = i;
  if (pos.ReadLineDirective()) {
    i = pos.offset;
    segment = i;
  } else {
    segment = i++;
  }
}

} // namespace

void SourceDocPos::SkipWhiteSpace() {
  const char *text = sourceText.Data();
  for (;;) {
    const char c = text[offset];
    if (c == '\n') {
      ++line;
      ++offset;
    } else if (c == '#') {
      if (!ReadLineDirective())
        return;
    } else if (c != 0 && IsScriptBlank(c)) {
      ++offset;
    } else {
      return;
    }
  }
}

bool SourceDocPos::ReadLineDirective() {
  // Everything is read into temporaries first: a rejected marker changes nothing.
  const char *text = sourceText.Data();
  const char *c = text + offset;
  if (strncmp(c, "#line", 5) != 0)
    return false;
  c += 5;
  if (!IsScriptBlank(*c))
    return false;
  while (IsScriptBlank(*c))
    ++c;
  if (!IsScriptDigit(*c))
    return false;
  int64_t number = 0;
  for (; IsScriptDigit(*c); ++c) {
    number = number * 10 + (*c - '0');
    if (number > INT32_MAX)
      return false;
  }
  if (!IsScriptBlank(*c))
    return false;
  while (IsScriptBlank(*c))
    ++c;
  if (*c != '"')
    return false;
  const char *name = ++c;
  while (*c && *c != '"')
    ++c;
  if (!*c)
    return false;
  const int32_t nameLength = int32_t(c - name);
  c = strchr(c + 1, '\n');
  if (!c)
    return false;
  // Markers repeat the same file name over and over; its string is kept when it is the same.
  if (nameLength != fileName.GetLength() || strncmp(fileName.Data(), name, nameLength) != 0)
    fileName = RefString(name, nameLength);
  line = int32_t(number);
  offset = int32_t(c + 1 - text);
  return true;
}

int32_t SourceDocPos::PeekIdentifierLength() const {
  const char *start = Current();
  const char *c = start;
  while (IsScriptNameChar(*c))
    ++c;
  return int32_t(c - start);
}

RefString SourceDocPos::PeekIdentifier() const {
  return RefString(Current(), PeekIdentifierLength());
}

int32_t SourceDocPos::PeekChars(char *buffer, int32_t n) const {
  const char *c = Current();
  int32_t i = 0;
  for (; i < n && c[i] && !IsScriptBlank(c[i]); ++i)
    buffer[i] = c[i];
  buffer[i] = 0;
  return i;
}

bool SourceDocPos::ReadNumber(float &value) {
  const char *start = Current();
  const char *digits = nullptr;
  if (start[0] == '0' && start[1] == 'x')
    digits = start + 2;
  else if (start[0] == '$')
    digits = start + 1;
  if (digits) {
    if (HexDigitValue(*digits) < 0)
      return false;
    uint32_t number = 0;
    const char *c = digits;
    for (int32_t digit; (digit = HexDigitValue(*c)) >= 0; ++c)
      number = number * 16 + uint32_t(digit);
    value = float(int32_t(number));
    offset += int32_t(c - start);
    return true;
  }
  char *end = nullptr;
  const double number = ParseCDouble(start, &end);
  if (end == start)
    return false;
  value = NarrowToFloat(number);
  offset += int32_t(end - start);
  return true;
}

bool SourceDocPos::ReadString(RefString &value) {
  const char *text = sourceText.Data();
  const char quote = text[offset];
  int32_t i = offset + 1;
  int32_t segment = i;
  SegmentGather out(text);
  for (;;) {
    const char c = text[i];
    if (c == 0) {
      out.Append(segment, i);
      value = out.Result();
      offset = i;
      return false;
    }
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '#') {
      SkipMarker(*this, out, i, segment);
    } else if (c == quote) {
      out.Append(segment, i);
      ++i;
      if (text[i] != quote) {
        value = out.Result();
        offset = i;
        return true;
      }
      // A doubled quote: the second one begins the next segment.
      segment = i++;
    } else {
      ++i;
    }
  }
}

bool SourceDocPos::ReadBlock(RefString &value) {
  const char *text = sourceText.Data();
  int32_t depth = 1;
  int32_t i = offset;
  int32_t segment = i;
  SegmentGather out(text);
  for (;;) {
    const char c = text[i];
    switch (c) {
    case 0:
      offset = i;
      value = out.Result();
      return false;
    case '\n':
      ++line;
      ++i;
      break;
    case '#':
      SkipMarker(*this, out, i, segment);
      break;
    case '"':
    case '\'':
      // Braces inside quoted text do not count; a doubled quote is simply a text closed and
      // opened again.
      for (++i;;) {
        const char d = text[i];
        if (d == 0) {
          offset = i;
          value = out.Result();
          return false;
        }
        if (d == c) {
          ++i;
          break;
        }
        if (d == '\n') {
          ++line;
          ++i;
        } else if (d == '#') {
          SkipMarker(*this, out, i, segment);
        } else {
          ++i;
        }
      }
      break;
    case '{':
      ++depth;
      ++i;
      break;
    case '}':
      if (--depth == 0) {
        out.Append(segment, i);
        value = out.Result();
        offset = i + 1;
        return true;
      }
      ++i;
      break;
    default:
      ++i;
      break;
    }
  }
}
