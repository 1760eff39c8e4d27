#include "config/richtext/richtext_engine.h"

#include <cstring>

namespace {

Engine DefaultEngine;
Engine *CurrentEngine = &DefaultEngine;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

Ref<Font> Engine::LoadFont(const FontID &id) { return (void)id, Ref<Font>(); }

Ref<Texture> Engine::LoadTexture(const char *name) { return (void)name, Ref<Texture>(); }

float Engine::GetTextWidth(const TextDrawAttr &attr, const char *text) {
  return (void)attr, (void)text, 0.0f;
}

Rect2DFloat Engine::UIToPixelRect(const Rect2DFloat &rect) const {
  const float w = static_cast<float>(UIAreaWidth());
  const float h = static_cast<float>(UIAreaHeight());
  return Rect2DFloat{rect.x * w, rect.y * h, rect.w * w, rect.h * h};
}

TextureBankAnswer Engine::RequestTexture(Texture *texture, int32_t level, int32_t topLevel,
                                         int32_t priority) {
  (void)topLevel, (void)priority;
  return TextureBankAnswer{texture, level};
}

void Font::AddSize(float height, bool ready) {
  FontWithSize size;
  size.height = height;
  size.ready = ready;
  _sizes.Add(size);
}

const FontWithSize *Font::Select(float size) const {
  const FontWithSize *best = nullptr;
  float bestDiff = 0;
  for (const FontWithSize &variant : _sizes) {
    float diff = variant.height * variant.height - size * size;
    diff = diff < 0 ? -diff : diff;
    if (best == nullptr || diff < bestDiff) {
      best = &variant;
      bestDiff = diff;
    }
  }
  return best;
}

void Draw2DParametersExt::Init() {
  flags = 0x8C108;
  const float us[4] = {0, 1, 0, 1};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    u[i] = us[i];
    v[i] = vs[i];
    colors[i] = 0;
  }
  texture = TextureBankAnswer();
}

void UIViewport::DrawText(float, float, const Rect2DFloat &, const TextDrawAttr &, const char *) {}
void UIViewport::DrawTextAlt(float, float, const Rect2DFloat &, const TextDrawAttr &,
                             const char *) {}
void UIViewport::Draw2D(const Draw2DParametersExt &, const Rect2DFloat &, const Rect2DFloat &) {}
void UIViewport::Draw2DNoClip(const Draw2DParametersExt &, const Rect2DFloat &) {}
void UIViewport::DrawLine(float, float, float, float, uint32_t, uint32_t, const Rect2DFloat &,
                          int32_t) {}
void UIViewport::DrawLineNoClip(float, float, float, float, uint32_t, uint32_t, float) {}

Engine *GetEngine() { return CurrentEngine; }

Engine *InstallEngine(Engine *engine) {
  Engine *old = CurrentEngine;
  CurrentEngine = engine ? engine : &DefaultEngine;
  return old;
}

FontID GetFontID(const char *name) {
  FontID id;
  id.name = RefString(name);
  id.langID = 0;
  return id;
}

Ref<Texture> LoadTextureByName(const char *name) { return CurrentEngine->LoadTexture(name); }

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
