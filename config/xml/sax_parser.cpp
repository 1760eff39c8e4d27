#include "config/xml/sax_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "files/streams/input_stream.h"

namespace {

constexpr int EndOfInput = -1;

bool IsWhite(int c) { return c >= 0 && c <= 0x20; }

bool IsNameChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Scratch text kept in the parser's frame up to N bytes, on the heap beyond. Bytes are added
// one at a time on the reader's hot path, so the common case is a store and an increment.
template <int N> class ScratchText {
public:
  ScratchText() = default;
  ScratchText(const ScratchText &) = delete;
  ScratchText &operator=(const ScratchText &) = delete;

  void Add(int c) {
    if (_size == _capacity)
      Grow();
    _data[_size++] = static_cast<char>(c);
  }
  int32_t Size() const { return _size; }
  char Last() const { return _data[_size - 1]; }
  void DropLast() { --_size; }
  // The text up to its first zero byte (a decoded "&#0;" ends it there).
  RefString Text() { return RefString(CString()); }
  const char *CString() {
    Add('\0');
    --_size;
    return _data;
  }

private:
  // Out of line, so that Add stays small enough to inline into the readers' loops.
  [[gnu::noinline]] void Grow() {
    const bool local = _data == _local;
    _heap.Resize(_capacity < INT32_MAX / 2 ? _capacity * 2 : INT32_MAX);
    if (local)
      memcpy(_heap.Data(), _local, size_t(_size));
    _data = _heap.Data();
    _capacity = _heap.Size();
  }

  char *_data = _local;
  int32_t _size = 0;
  int32_t _capacity = N;
  AutoArray<char> _heap;
  char _local[N];
};

// Longest entity name taken (without "&" and ";"): a name and its ";" within 32 characters.
constexpr int MaxEntityName = 31;

bool IsEntityNameChar(int c, int position) {
  return IsNameChar(c) || c == '.' || c == '-' || c == '_' || c == ':' || c >= 0x80 ||
         (c == '#' && position == 0);
}

// The decoded byte of an entity reference whose "&" has been read. An "&" that is not followed
// by a name and ";" within 32 characters starts no entity: it stands for itself and what
// followed it is read again (reported once per document).
template <class Reader> int DecodeEntity(Reader &in) {
  char text[MaxEntityName + 1];
  int length = 0;
  int c = in.Get();
  while (length < MaxEntityName && c != ';' && IsEntityNameChar(c, length)) {
    text[length++] = static_cast<char>(c);
    c = in.Get();
  }
  if (c != ';' || length == 0) {
    in.Back(c);
    while (length > 0)
      in.Back(static_cast<uint8_t>(text[--length]));
    in.ReportStrayAmpersand();
    return '&';
  }
  text[length] = 0;
  if (text[0] == '#')
    return static_cast<int>(static_cast<uint8_t>(strtol(text + 1, nullptr, 10)));
  static const struct {
    const char *name;
    char value;
  } Entities[] = {{"amp", '&'}, {"apos", '\''}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}};
  for (const auto &entity : Entities)
    if (StrCmpI(text, entity.name) == 0)
      return static_cast<uint8_t>(entity.value);
  DebugLog("Unknown entity: '%s'", text);
  return '?';
}

} // namespace

// The stream with push-back of what an entity reference read ahead (the end of the input can
// be pushed back too); bytes come back in the reverse order of `Back`. One reader reads one
// document.
class SAXParser::Reader {
public:
  explicit Reader(QIStream &in) : _in(in) {}
  int Get() {
    if (_pushedCount > 0)
      return _pushed[--_pushedCount];
    return _in.Get();
  }
  void Back(int c) {
    if (_pushedCount < MaxPushed)
      _pushed[_pushedCount++] = c;
  }
  void ReportStrayAmpersand() {
    if (_strayReported)
      return;
    _strayReported = true;
    ReportLog("XML: '&' that starts no entity kept as text");
  }
  int Peek() {
    int c = Get();
    Back(c);
    return c;
  }
  void SkipWhite() {
    int c = Get();
    while (IsWhite(c))
      c = Get();
    Back(c);
  }
  // Skips every byte up to and including the next '>'.
  void SkipTag() {
    int c = Get();
    while (c != EndOfInput && c != '>')
      c = Get();
  }
  bool Failed() const { return _in.fail(); }

private:
  // An entity name, the byte after it and one more.
  static constexpr int MaxPushed = MaxEntityName + 2;
  QIStream &_in;
  int _pushed[MaxPushed];
  int _pushedCount = 0;
  bool _strayReported = false;
};

const XMLAttribute *XMLAttributes::Find(const char *name) const {
  for (int32_t i = 0; i < Size(); ++i)
    if (strcmp((*this)[i].name.Data(), name ? name : "") == 0)
      return &(*this)[i];
  return nullptr;
}

bool SAXParser::Parse(QIStream &stream) {
  Reader in(stream);
  stopParsing = false;
  OnStartDocument();
  for (;;) {
    if (stopParsing)
      return true;
    GlobalAlive();
    int c = in.Get();
    if (c == EndOfInput) {
      if (in.Failed()) {
        ReportLog("XML parsing error: cannot read the source file");
        return false;
      }
      OnEndDocument();
      return true;
    }
    if (c == '<') {
      ReadTag(in);
    } else {
      in.Back(c);
      RefString text = ReadText(in);
      if (text.NotNull())
        OnCharacters(text);
    }
  }
}

void SAXParser::ReadTag(Reader &in) {
  int c = in.Get();
  if (c == '/') {
    ScratchText<256> name;
    for (c = in.Get(); IsNameChar(c); c = in.Get())
      name.Add(c);
    in.Back(c);
    OnEndElement(name.Text());
    in.SkipTag();
    return;
  }
  if (!IsNameChar(c)) {
    // Comments, declarations and processing instructions end at their first '>'.
    in.Back(c);
    in.SkipTag();
    return;
  }
  ScratchText<256> nameText;
  for (; IsNameChar(c); c = in.Get())
    nameText.Add(c);
  in.Back(c);
  RefString name = nameText.Text();
  XMLAttributes attributes;
  in.SkipWhite();
  for (c = in.Peek();; c = in.Peek()) {
    if (c == '>' || c == '/' || c == EndOfInput) {
      OnStartElement(name, attributes);
      if (c == '/' && !stopParsing)
        OnEndElement(name);
      in.SkipTag();
      return;
    }
    ScratchText<256> attributeName;
    for (c = in.Get(); c != EndOfInput && !IsWhite(c) && c != '='; c = in.Get())
      attributeName.Add(c);
    in.Back(c);
    if (attributeName.Size() > 0) {
      // A name made of zero bytes only reads as empty, and is kept so.
      int32_t index = attributes.Add();
      attributes[index].name = attributeName.Text();
      attributes[index].value = ReadAttributeValue(in);
    } else {
      ReportLog("XML parsing error: empty attribute name");
      ReportLog("  <%s", name.Data());
      for (const XMLAttribute &attribute : attributes)
        ReportLog("    %s = \"%s\"", attribute.name.Data(), attribute.value.Data());
      ReadAttributeValue(in);
    }
    in.SkipWhite();
  }
}

RefString SAXParser::ReadAttributeValue(Reader &in) {
  in.SkipWhite();
  int c = in.Get();
  if (c != '=') {
    in.Back(c);
    return RefString();
  }
  in.SkipWhite();
  int open = in.Get();
  ScratchText<256> value;
  if (open == '"' || open == '\'') {
    for (c = in.Get(); c != EndOfInput && c != open; c = in.Get())
      value.Add(c == '&' && decodeAttributeEntities ? DecodeEntity(in) : c);
    return value.Text();
  }
  if (IsNameChar(open)) {
    for (c = open; IsNameChar(c); c = in.Get())
      value.Add(c);
    in.Back(c);
    return value.Text();
  }
  in.Back(open);
  return RefString();
}

RefString SAXParser::ReadText(Reader &in) {
  if (trimText)
    in.SkipWhite();
  ScratchText<2048> text;
  for (int c = in.Get();; c = in.Get()) {
    if (c == EndOfInput || c == '<') {
      in.Back(c);
      break;
    }
    if (c == '\r')
      continue;
    if (c == '\n') {
      while (text.Size() > 0 && text.Last() == ' ')
        text.DropLast();
      if (text.Size() > 0)
        text.Add(' ');
    } else if (IsWhite(c)) {
      text.Add(' ');
    } else if (c == '&') {
      text.Add(DecodeEntity(in));
    } else {
      text.Add(c);
    }
  }
  if (trimText)
    while (text.Size() > 0 && IsWhite(static_cast<uint8_t>(text.Last())))
      text.DropLast();
  return text.Text();
}
