#include <cmath>

#include "engine/engine.h"
#include "ui/richtext/richtext_layout.h"

namespace {

struct DrawUser {
  float alpha = 1;
  UIViewport *viewport = nullptr;
  bool altForm = false;
};

template <class Type> Type *AttrAt(const AttributeTable &attrs, int32_t id) {
  return static_cast<Type *>(attrs.Get(id));
}

float FloatAttr(const AttributeTable &attrs, int32_t id) {
  const AttrFloat *attr = AttrAt<AttrFloat>(attrs, id);
  return attr ? attr->GetValue() : 0.0f;
}

int32_t IntAttr(const AttributeTable &attrs, int32_t id) {
  const AttrInt *attr = AttrAt<AttrInt>(attrs, id);
  return attr ? attr->GetValue() : 0;
}

PackedColor ColorAttr(const AttributeTable &attrs, int32_t id) {
  return static_cast<PackedColor>(IntAttr(attrs, id));
}

bool DrawItem(const TextLayoutItem &item, const Rect &itemRect, const Rect &bufferRect, float unit,
              void *user) {
  const DrawUser &draw = *static_cast<const DrawUser *>(user);
  return item.node->Draw(*draw.viewport, itemRect, item.text, item.start, item.end, unit,
                         bufferRect, item.attributes, draw.alpha, draw.altForm);
}

bool StopAtBottom(ProcessTextBuffer &buffer, float lineHeight, void *user) {
  (void)user;
  return lineHeight + buffer.curY >= buffer.y + buffer.h;
}

} // namespace

PackedColor ScaleColorAlpha(PackedColor color, float alpha) {
  const double scaled = std::nearbyint(static_cast<double>(color >> 24) * alpha - 0.5);
  double wrapped = std::fmod(scaled, 256.0);
  if (wrapped < 0)
    wrapped += 256.0;
  // NaN or an infinite alpha gives 0.
  const uint32_t a = wrapped >= 0 && wrapped < 256 ? static_cast<uint32_t>(wrapped) : 0u;
  return (color & 0x00FFFFFFu) | (a << 24);
}

bool TextASCII::Draw(UIViewport &viewport, const Rect &item, const RefString &itemText,
                     int32_t start, int32_t end, float unit, const Rect &clip,
                     const AttributeTable &attrs, float alpha, bool altForm) const {
  const int32_t length = itemText.GetLength();
  if (length == 0 || GEngine == nullptr || GEngine->UIAreaHeight() <= 0)
    return false;
  const AttrFont *fontAttr = AttrAt<AttrFont>(attrs, AttrIdFont);
  const float f = FloatAttr(attrs, AttrIdSize) * unit;
  const float left = SnapCoordinate(item.x);
  float top = SnapCoordinate(item.y);
  const int32_t valign = IntAttr(attrs, AttrIdVAlign);
  if (valign == 1)
    top = SnapCoordinate(item.y + (item.h - f) / 2);
  else if (valign == 2)
    top = SnapCoordinate(item.y + item.h - f);

  TextDrawAttr attr;
  attr.font = fontAttr ? fontAttr->GetValue() : nullptr;
  attr.size = f / static_cast<float>(GEngine->UIAreaHeight());
  attr.shadow = IntAttr(attrs, AttrIdShadow);

  const int32_t from = start < 0 ? 0 : start > length ? length : start;
  const int32_t to = end < from ? from : end > length ? length : end;
  const RefString piece(itemText.Data() + from, to - from);
  const AttrBool *underline = AttrAt<AttrBool>(attrs, AttrIdUnderline);
  const bool underlined = underline && underline->GetValue();

  if (attr.shadow == 1) {
    const PackedColor shadowColor = ScaleColorAlpha(ColorAttr(attrs, AttrIdShadowColor), alpha);
    const float offset = FloatAttr(attrs, AttrIdShadowOffset);
    const float dx = std::fmax(1.0f, f * offset * 0.75f);
    const float dy = std::fmax(1.0f, f * offset);
    attr.color = shadowColor;
    viewport.DrawText(left + dx, top + dy, clip, attr, piece.Data());
    if (underlined)
      viewport.DrawLine(left + dx, top + f + dy, left + dx + item.w, top + f + dy, shadowColor,
                        shadowColor, clip, 1);
  }
  const PackedColor color = ScaleColorAlpha(ColorAttr(attrs, AttrIdColor), alpha);
  attr.color = color;
  if (altForm)
    viewport.DrawTextAlt(left, top, clip, attr, piece.Data());
  else
    viewport.DrawText(left, top, clip, attr, piece.Data());
  if (underlined) {
    if (altForm)
      viewport.DrawLineNoClip(left, top + f, left + item.w, top + f, color, color, 1.0f);
    else
      viewport.DrawLine(left, top + f, left + item.w, top + f, color, color, clip, 1);
  }
  return false;
}

bool TextImage::Draw(UIViewport &viewport, const Rect &item, const RefString &itemText,
                     int32_t start, int32_t end, float unit, const Rect &clip,
                     const AttributeTable &attrs, float alpha, bool altForm) const {
  (void)itemText, (void)start, (void)end;
  const AttrImage *image = AttrAt<AttrImage>(attrs, AttrIdImage);
  if (image == nullptr || image->GetValue() == nullptr || GEngine == nullptr)
    return false;
  const float t = FloatAttr(attrs, AttrIdSize) * unit;
  Rect rect = item;
  const int32_t valign = IntAttr(attrs, AttrIdVAlign);
  if (valign == 1)
    rect.y += (item.h - t) / 2;
  else if (valign == 2)
    rect.y += item.h - t;
  rect.h = t;

  Draw2DParametersExt params;
  params.Init();
  params.mip = GEngine->TextBank()->UseMipmap(image->GetValue(), 0, 0, 100);
  const int32_t shadow = IntAttr(attrs, AttrIdShadow);
  if (shadow == 2)
    params.flags |= 0x10000000;
  auto drawQuad = [&](const Rect &at, PackedColor color) {
    params.colorTL = params.colorTR = params.colorBL = params.colorBR = color;
    if (altForm)
      viewport.Draw2DNoClip(params, at);
    else
      viewport.Draw2D(params, at, clip);
  };
  if (shadow == 1) {
    const float offset = FloatAttr(attrs, AttrIdShadowOffset);
    Rect moved = rect;
    moved.x += t * offset * 0.75f;
    moved.y += t * offset;
    drawQuad(moved, ScaleColorAlpha(ColorAttr(attrs, AttrIdShadowColor), alpha));
  }
  drawQuad(rect, ScaleColorAlpha(ColorAttr(attrs, AttrIdColor), alpha));
  return false;
}

void DrawStructuredTextPixels(UIViewport &viewport, INode *node, const Rect &rect, float unit,
                              float alpha, ITextArgs *args, bool altForm) {
  DrawUser user;
  user.alpha = alpha;
  user.viewport = &viewport;
  user.altForm = altForm;
  ProcessTextBuffer buffer;
  buffer.x = SnapCoordinate(rect.x);
  buffer.y = SnapCoordinate(rect.y);
  buffer.w = std::nearbyint(rect.w);
  buffer.h = rect.h;
  buffer.curY = rect.y;
  buffer.unit = unit;
  buffer.args = args;
  buffer.itemCallback = &DrawItem;
  buffer.lineCallback = &StopAtBottom;
  buffer.user = &user;
  if (!ProcessStructuredText(node, buffer))
    buffer.Flush();
}

void DrawStructuredText(UIViewport &viewport, INode *node, const Rect &rect, float size,
                        float alpha, ITextArgs *args, bool altForm) {
  Engine *engine = GEngine;
  if (engine == nullptr)
    return;
  Rect pixels;
  engine->UIToPixelRect(pixels, rect);
  DrawStructuredTextPixels(viewport, node, pixels,
                           static_cast<float>(engine->UIAreaHeight()) * size, alpha, args, altForm);
}
