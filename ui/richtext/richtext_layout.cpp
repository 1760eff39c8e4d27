#include "ui/richtext/richtext_layout.h"

#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/engine.h"

namespace {

bool IsSpaceByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x01 && b <= 0x20;
}

template <class Type> Type *AttrAt(const AttributeTable &attrs, int32_t id) {
  return static_cast<Type *>(attrs.Get(id));
}

float SizeOf(const AttributeTable &attrs) {
  const AttrFloat *size = AttrAt<AttrFloat>(attrs, AttrIdSize);
  return size ? size->GetValue() : 0.0f;
}

} // namespace

float SnapCoordinate(float v) { return std::nearbyint(v - 0.001f + 0.5f) - 0.5f; }

// Processing

bool INode::Process(AttributeStack &stack, ProcessTextContext &context) {
  AttributeTable top;
  if (stack.Size() > 0)
    top = stack[stack.Size() - 1];
  for (int32_t id = 0; id < attributes.Size(); ++id) {
    if (attributes[id].IsNull())
      continue;
    if (id >= top.Size()) {
      const int32_t old = top.Size();
      top.Resize(id + 1);
      for (int32_t i = old; i <= id; ++i)
        top[i] = nullptr;
    }
    top[id] = attributes[id];
  }
  stack.Add(static_cast<AttributeTable &&>(top));
  const bool result = ProcessSelf(stack, context);
  stack.Delete(stack.Size() - 1);
  return result;
}

bool NodeStructured::ProcessSelf(AttributeStack &stack, ProcessTextContext &context) {
  for (int32_t i = 0; i < children.Size(); ++i)
    if (children[i] && children[i]->Process(stack, context))
      return true;
  return false;
}

bool IText::Draw(UIViewport &, const Rect &, const RefString &, int32_t, int32_t, float,
                 const Rect &, const AttributeTable &, float, bool) const {
  return false;
}

float IText::GetHeight(const RefString &, float, const AttributeTable &) const { return 0; }

float TextASCII::GetHeight(const RefString &itemText, float unit,
                           const AttributeTable &attrs) const {
  return itemText.GetLength() > 0 ? SizeOf(attrs) * unit : 0.0f;
}

float TextImage::GetHeight(const RefString &, float unit, const AttributeTable &attrs) const {
  const AttrImage *image = AttrAt<AttrImage>(attrs, AttrIdImage);
  return image && image->GetValue() ? SizeOf(attrs) * unit : 0.0f;
}

// The line buffer

TextLayoutRun *ProcessTextBuffer::Run(int32_t align) {
  return align == 0 ? &left : align == 1 ? &center : align == 2 ? &right : nullptr;
}

float *ProcessTextBuffer::RunWidth(int32_t align) {
  return align == 0 ? &widthLeft : align == 1 ? &widthCenter : align == 2 ? &widthRight : nullptr;
}

void ProcessTextBuffer::AddItem(const TextLayoutItem &item, int32_t align) {
  TextLayoutRun *run = Run(align);
  if (run == nullptr)
    return;
  run->Add(item);
  *RunWidth(align) += item.width;
}

void ProcessTextBuffer::RemoveTrailingSpaces(int32_t except) {
  for (int32_t align = 0; align < 3; ++align) {
    if (align == except)
      continue;
    TextLayoutRun &run = *Run(align);
    while (run.Size() > 0 && run[run.Size() - 1].isSpace) {
      *RunWidth(align) -= run[run.Size() - 1].width;
      run.Delete(run.Size() - 1);
    }
  }
}

void ProcessTextBuffer::MarkBreak(int32_t align) {
  TextLayoutRun *run = Run(align);
  if (run && run->Size() > 0)
    (*run)[run->Size() - 1].breakAfter = true;
}

float ProcessTextBuffer::LineHeight() const {
  float height = 0;
  for (const TextLayoutRun *run : {&left, &center, &right})
    for (const TextLayoutItem &item : *run) {
      const float itemHeight = item.node->GetHeight(item.text, unit, item.attributes);
      if (itemHeight > height)
        height = itemHeight;
    }
  return height > 0 ? height : unit;
}

bool ProcessTextBuffer::PassItems(float lineHeight) {
  if (itemCallback == nullptr)
    return false;
  const Rect bufferRect{x, y, w, h};
  const float starts[3] = {x + 1, x + (w + widthLeft - widthCenter - widthRight) / 2,
                           x + w - widthRight - 1};
  for (int32_t align = 0; align < 3; ++align) {
    float at = starts[align];
    for (const TextLayoutItem &item : *Run(align)) {
      if (!item.isSpace &&
          itemCallback(item, Rect{at, curY, item.width, lineHeight}, bufferRect, unit, user))
        return true;
      at += item.width;
    }
  }
  return false;
}

bool ProcessTextBuffer::PlaceLine() {
  const float lineHeight = LineHeight();
  if (PassItems(lineHeight))
    return true;
  if (lineCallback && lineCallback(*this, lineHeight, user))
    return true;
  curY += lineHeight;
  widthLeft = widthCenter = widthRight = 0;
  left.Clear();
  center.Clear();
  right.Clear();
  return false;
}

void ProcessTextBuffer::Flush() {
  if (left.Size() == 0 && center.Size() == 0 && right.Size() == 0)
    return;
  const float lineHeight = LineHeight();
  if (PassItems(lineHeight))
    return;
  if (lineCallback)
    lineCallback(*this, lineHeight, user);
}

// Leaves

namespace {

struct WordMeasure {
  Engine *engine;
  const char *data;
  TextDrawAttr attr;
  float scale;

  float Width(int32_t from, int32_t to) const {
    const RefString piece(data + from, to - from);
    return engine->GetTextWidth(attr, piece.Data()) * scale;
  }
};

TextLayoutItem MakeItem(IText *node, const RefString &text, int32_t start, int32_t end, float width,
                        bool isSpace, bool breakAfter, const AttributeTable &attrs) {
  TextLayoutItem item;
  item.node = node;
  item.text = text;
  item.start = start;
  item.end = end;
  item.width = width;
  item.isSpace = isSpace;
  item.breakAfter = breakAfter;
  item.attributes = attrs;
  return item;
}

bool HasAll(const AttributeTable &attrs, const int32_t *ids, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (attrs.Get(ids[i]) == nullptr)
      return false;
  return true;
}

// The end of the character at p: a byte of 0x80 or above takes the continuation bytes after it.
int32_t NextCharacter(const char *data, int32_t p, int32_t n) {
  if (static_cast<unsigned char>(data[p]) < 0x80)
    return p + 1;
  int32_t q = p + 1;
  while (q < n && (static_cast<unsigned char>(data[q]) & 0xC0) == 0x80)
    ++q;
  return q;
}

bool LayoutText(TextASCII &node, const AttributeTable &attrs, ProcessTextBuffer &buffer) {
  const RefString text = buffer.args ? SubstituteArgs(node.text.Data(), *buffer.args) : node.text;
  if (text.GetLength() == 0)
    return false;
  static const int32_t needed[] = {AttrIdColor,        AttrIdFont,        AttrIdSize,
                                   AttrIdAlign,        AttrIdVAlign,      AttrIdShadow,
                                   AttrIdShadowOffset, AttrIdShadowColor, AttrIdUnderline};
  if (!HasAll(attrs, needed, 9))
    return false;
  Font *font = AttrAt<AttrFont>(attrs, AttrIdFont)->GetValue();
  if (font == nullptr)
    return false;
  const int32_t align = AttrAt<AttrInt>(attrs, AttrIdAlign)->GetValue();
  const float maxW = buffer.w - 2;
  if (maxW <= 0)
    return true;

  // Without an engine (or with an empty UI area) text cannot be measured: the leaf is left out.
  Engine *engine = GEngine;
  if (engine == nullptr || engine->UIAreaHeight() <= 0)
    return false;
  WordMeasure measure;
  measure.engine = engine;
  measure.data = text.Data();
  measure.attr.font = font;
  measure.attr.size = SizeOf(attrs) * buffer.unit / static_cast<float>(engine->UIAreaHeight());
  measure.attr.color = AttrAt<AttrColor>(attrs, AttrIdColor)->GetColor();
  measure.attr.shadow = AttrAt<AttrInt>(attrs, AttrIdShadow)->GetValue();
  measure.scale = static_cast<float>(engine->UIAreaWidth());

  const char *data = text.Data();
  const int32_t n = text.GetLength();
  int32_t pending = 0;
  int32_t pos = 0;
  for (;;) {
    const int32_t from = pos;
    while (pos < n && IsSpaceByte(data[pos]))
      ++pos;
    if (pending < pos) {
      const float s = measure.Width(pending, pos);
      if (s + buffer.Sums() > maxW) {
        buffer.RemoveTrailingSpaces(-1);
        if (buffer.PlaceLine())
          return true;
      } else {
        buffer.AddItem(MakeItem(&node, text, pending, pos, s, true, true, attrs), align);
      }
      pending = pos;
    }
    int32_t end = pos;
    while (end < n && !IsSpaceByte(data[end]))
      ++end;
    if (pending < end) {
      float width = measure.Width(pending, end);
      bool split = false;
      if (width + buffer.Sums() > maxW) {
        buffer.RemoveTrailingSpaces(align);
        const float space = maxW - buffer.Sums();
        TextLayoutRun *run = buffer.Run(align);
        if (space < width && run) {
          int32_t tailStart = 0;
          for (int32_t i = run->Size() - 1; i >= 0; --i)
            if ((*run)[i].breakAfter) {
              tailStart = i + 1;
              break;
            }
          float tailWidth = 0;
          for (int32_t i = tailStart; i < run->Size(); ++i)
            tailWidth += (*run)[i].width;
          if (width + tailWidth > maxW) {
            // The word cannot fit on a line of its own: take characters while they fit.
            int32_t taken = pending;
            float sum = 0;
            while (taken < end) {
              const int32_t next = NextCharacter(data, taken, n);
              const float charWidth = measure.Width(taken, next);
              const bool fits = sum + charWidth <= space || (taken == pending && charWidth > maxW);
              if (!fits || next >= n)
                break;
              sum += charWidth;
              taken = next;
            }
            end = taken;
            width = sum;
            split = true;
          } else {
            AutoArray<TextLayoutItem, MemAllocLocal<TextLayoutItem, 32>> tail;
            for (int32_t i = tailStart; i < run->Size(); ++i)
              tail.Add((*run)[i]);
            *buffer.RunWidth(align) -= tailWidth;
            run->Delete(tailStart, run->Size() - tailStart);
            while (run->Size() > 0 && (*run)[run->Size() - 1].isSpace) {
              *buffer.RunWidth(align) -= (*run)[run->Size() - 1].width;
              run->Delete(run->Size() - 1);
            }
            if (buffer.PlaceLine())
              return true;
            for (const TextLayoutItem &item : tail)
              buffer.AddItem(item, align);
          }
        }
      }
      buffer.AddItem(MakeItem(&node, text, pending, end, width, false, false, attrs), align);
      if (split) {
        buffer.RemoveTrailingSpaces(-1);
        if (buffer.PlaceLine())
          return true;
      }
      pending = end;
    }
    if (from >= end) {
      DebugLog("TextASCII.Process infinite loop for %s at %d", data, end);
      return true;
    }
    if (end >= n)
      return false;
    pos = end;
  }
}

bool LayoutImage(TextImage &node, const AttributeTable &attrs, ProcessTextBuffer &buffer) {
  static const int32_t needed[] = {AttrIdImage,        AttrIdColor,      AttrIdSize,
                                   AttrIdAlign,        AttrIdVAlign,     AttrIdShadow,
                                   AttrIdShadowOffset, AttrIdShadowColor};
  if (!HasAll(attrs, needed, 8))
    return false;
  Texture *texture = AttrAt<AttrImage>(attrs, AttrIdImage)->GetValue();
  if (texture == nullptr)
    return false;
  const int32_t align = AttrAt<AttrInt>(attrs, AttrIdAlign)->GetValue();
  // A texture without height has no width either (no division by zero).
  const int32_t textureHeight = texture->Height(0);
  const float width = textureHeight > 0 ? static_cast<float>(texture->Width(0)) * SizeOf(attrs) *
                                              buffer.unit / static_cast<float>(textureHeight)
                                        : 0.0f;
  const float maxW = buffer.w - 2;
  if (width + buffer.Sums() > maxW &&
      (buffer.widthLeft != 0 || buffer.widthCenter != 0 || buffer.widthRight != 0)) {
    buffer.RemoveTrailingSpaces(-1);
    if (buffer.PlaceLine())
      return true;
  }
  buffer.MarkBreak(align);
  if (width + buffer.Sums() > maxW) {
    buffer.RemoveTrailingSpaces(-1);
    if (buffer.PlaceLine())
      return true;
  }
  buffer.AddItem(MakeItem(&node, RefString(), 0, 1, width, false, true, attrs), align);
  return false;
}

void AppendPlain(PlainTextContext &context, const RefString &text) {
  const RefString piece = context.args ? SubstituteArgs(text.Data(), *context.args) : text;
  if (piece.IsNull())
    return;
  context.text = context.text.IsNull() ? piece : context.text + piece;
}

void CheckFont(const AttributeTable &attrs, ReadyToDrawContext &context) {
  const AttrFont *fontAttr = AttrAt<AttrFont>(attrs, AttrIdFont);
  if (fontAttr == nullptr || attrs.Get(AttrIdSize) == nullptr)
    return;
  Font *font = fontAttr->GetValue();
  if (font == nullptr) {
    ReportLog("Missing font");
    context.ready = false;
    return;
  }
  if (GEngine == nullptr) {
    context.ready = false;
    return;
  }
  const float requested =
      static_cast<float>(GEngine->UIAreaHeight()) * SizeOf(attrs) * context.scale;
  FontWithSize *variant = font->FindClosestSize(requested);
  if (variant == nullptr) {
    ReportLog("Font %s, size %.0f not found", font->GetName().Data(), requested);
    context.ready = false;
  } else if (!variant->Preload(GEngine->TextBank())) {
    context.ready = false;
  }
}

void CheckImage(const AttributeTable &attrs, ReadyToDrawContext &context) {
  const AttrImage *image = AttrAt<AttrImage>(attrs, AttrIdImage);
  if (image == nullptr || image->GetValue() == nullptr)
    return;
  Texture *texture = image->GetValue();
  if (!texture->IsReady()) {
    context.ready = false;
    return;
  }
  // A non-zero level in the bank's answer means the picture is still pending.
  if (GEngine == nullptr || GEngine->TextBank()->UseMipmap(texture, 1, 0, 100).level != 0)
    context.ready = false;
}

const AttributeTable &Top(const AttributeStack &stack) { return stack[stack.Size() - 1]; }

} // namespace

bool TextASCII::ProcessSelf(AttributeStack &stack, ProcessTextContext &context) {
  switch (context.GetType()) {
  case 0:
    return LayoutText(*this, Top(stack), static_cast<ProcessTextBuffer &>(context));
  case 1:
    AppendPlain(static_cast<PlainTextContext &>(context), text);
    return false;
  case 2:
    CheckFont(Top(stack), static_cast<ReadyToDrawContext &>(context));
    return false;
  default:
    DebugLog("Unknown context type");
    return false;
  }
}

bool TextImage::ProcessSelf(AttributeStack &stack, ProcessTextContext &context) {
  switch (context.GetType()) {
  case 0:
    return LayoutImage(*this, Top(stack), static_cast<ProcessTextBuffer &>(context));
  case 1:
    return false;
  case 2:
    CheckImage(Top(stack), static_cast<ReadyToDrawContext &>(context));
    return false;
  default:
    DebugLog("Unknown context type");
    return false;
  }
}

bool TextBreak::ProcessSelf(AttributeStack &stack, ProcessTextContext &context) {
  (void)stack;
  switch (context.GetType()) {
  case 0: {
    ProcessTextBuffer &buffer = static_cast<ProcessTextBuffer &>(context);
    buffer.RemoveTrailingSpaces(-1);
    return buffer.PlaceLine();
  }
  case 1:
  case 2:
    return false;
  default:
    DebugLog("Unknown context type");
    return false;
  }
}

// Walks

bool ProcessStructuredText(INode *node, ProcessTextContext &context) {
  if (node == nullptr)
    return false;
  AttributeStack stack;
  stack.Add(GetDefaultTextAttributes());
  return node->Process(stack, context);
}

namespace {

bool WidestLine(ProcessTextBuffer &buffer, float lineHeight, void *user) {
  (void)lineHeight;
  float &result = *static_cast<float *>(user);
  const float width = buffer.Sums() + 2;
  if (width > result)
    result = width;
  return false;
}

bool SumLines(ProcessTextBuffer &buffer, float lineHeight, void *user) {
  (void)buffer;
  *static_cast<float *>(user) += lineHeight;
  return false;
}

} // namespace

float GetStructuredTextWidthPixels(INode *node, float unit, ITextArgs *args) {
  float result = 0;
  ProcessTextBuffer buffer;
  buffer.w = buffer.h = 1000000;
  buffer.unit = unit;
  buffer.args = args;
  buffer.lineCallback = &WidestLine;
  buffer.user = &result;
  if (!ProcessStructuredText(node, buffer))
    buffer.Flush();
  return result;
}

float GetStructuredTextWidth(INode *node, float size, ITextArgs *args) {
  Engine *engine = GEngine;
  if (engine == nullptr || engine->UIAreaWidth() <= 0)
    return 0.0f;
  return GetStructuredTextWidthPixels(node, static_cast<float>(engine->UIAreaHeight()) * size,
                                      args) /
         static_cast<float>(engine->UIAreaWidth());
}

float GetStructuredTextHeightPixels(INode *node, const Rect &rect, float unit, ITextArgs *args) {
  float result = 0;
  ProcessTextBuffer buffer;
  buffer.x = rect.x;
  buffer.y = rect.y;
  buffer.w = rect.w;
  buffer.h = rect.h;
  buffer.curY = rect.y;
  buffer.unit = unit;
  buffer.args = args;
  buffer.lineCallback = &SumLines;
  buffer.user = &result;
  if (!ProcessStructuredText(node, buffer))
    buffer.Flush();
  return result;
}

float GetStructuredTextHeight(INode *node, const Rect &rect, float size, ITextArgs *args) {
  Engine *engine = GEngine;
  if (engine == nullptr || engine->UIAreaHeight() <= 0)
    return 0.0f;
  Rect pixels;
  engine->UIToPixelRect(pixels, rect);
  pixels.x = SnapCoordinate(pixels.x);
  pixels.y = SnapCoordinate(pixels.y);
  const float areaHeight = static_cast<float>(engine->UIAreaHeight());
  return GetStructuredTextHeightPixels(node, pixels, areaHeight * size, args) / areaHeight;
}

RefString GetStructuredTextPlain(INode *node, ITextArgs *args) {
  PlainTextContext context;
  context.args = args;
  ProcessStructuredText(node, context);
  return context.text;
}

bool IsStructuredTextReady(INode *node, float scale) {
  ReadyToDrawContext context;
  context.scale = scale;
  ProcessStructuredText(node, context);
  return context.ready;
}
