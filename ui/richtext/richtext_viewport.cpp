#include "ui/richtext/richtext_viewport.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

void UIViewport::DrawText(float, float, const Rect &, const TextDrawAttr &, const char *) {}
void UIViewport::DrawTextAlt(float, float, const Rect &, const TextDrawAttr &, const char *) {}
void UIViewport::Draw2D(const Draw2DParametersExt &, const Rect &, const Rect &) {}
void UIViewport::Draw2DNoClip(const Draw2DParametersExt &, const Rect &) {}
void UIViewport::DrawLine(float, float, float, float, uint32_t, uint32_t, const Rect &, int32_t) {}
void UIViewport::DrawLineNoClip(float, float, float, float, uint32_t, uint32_t, float) {}

RefString FindPicture(const char *name) {
  if (name == nullptr || name[0] == 0)
    return RefString();
  if (IsSeparator(name[0]))
    return RefString();
  if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':')
    return RefString();
  // A ".." path part anywhere.
  const char *part = name;
  for (;;) {
    const char *end = part;
    while (*end && !IsSeparator(*end))
      ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.')
      return RefString();
    if (*end == 0)
      break;
    part = end + 1;
  }
  return RefString(name);
}
