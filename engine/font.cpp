#include "engine/font.h"

#include <cassert>
#include <cmath>

#include "engine/engine.h"

namespace {

constexpr int32_t GlyphsPerPage = 128;

} // namespace

FontWithSize::FontWithSize() = default;

FontWithSize::~FontWithSize() = default;

const FontGlyph *FontWithSize::GetGlyph(int32_t code) const {
  if (code < 0)
    return nullptr;
  const int32_t page = code / GlyphsPerPage;
  if (page >= _pages.Size())
    return nullptr;
  const FontGlyphPage &run = _pages[page];
  const int32_t index = code % GlyphsPerPage - run.firstCode;
  return index >= 0 && index < run.glyphs.Size() ? &run.glyphs[index] : nullptr;
}

FontGlyph *FontWithSize::AddGlyph(int32_t code) {
  assert(code >= 0);
  const int32_t page = code / GlyphsPerPage;
  if (page >= _pages.Size())
    _pages.Resize(page + 1);
  FontGlyphPage &run = _pages[page];
  const int32_t c = code % GlyphsPerPage;
  if (run.glyphs.Size() == 0) {
    run.firstCode = c;
    run.glyphs.Resize(1);
  } else if (c >= run.firstCode) {
    if (c - run.firstCode >= run.glyphs.Size())
      run.glyphs.Resize(c - run.firstCode + 1);
  } else {
    // Zeroed glyphs in front, so every glyph keeps its code.
    AutoArray<FontGlyph> glyphs;
    glyphs.Resize(run.firstCode - c);
    for (const FontGlyph &glyph : run.glyphs)
      glyphs.Add(glyph);
    run.glyphs.Move(glyphs);
    run.firstCode = c;
  }
  return &run.glyphs[c - run.firstCode];
}

void FontWithSize::SetInfo(const char *name, int32_t height, int32_t maxWidth, int32_t version) {
  _name = name;
  _height = height;
  _maxWidth = maxWidth;
  _version = version;
}

void FontWithSize::SetPageTexture(int32_t page, Texture *texture) {
  assert(page >= 0);
  if (page >= _pageTextures.Size())
    _pageTextures.Resize(page + 1);
  _pageTextures[page] = texture;
}

Texture *FontWithSize::GetPageTexture(int32_t page) const {
  return page >= 0 && page < _pageTextures.Size() ? _pageTextures[page].GetRef() : nullptr;
}

bool FontWithSize::Preload() {
  bool ready = true;
  for (const Ref<Texture> &texture : _pageTextures) {
    if (texture.IsNull())
      continue;
    texture->SetUsageHint(3);
    if (!texture->IsReady()) {
      ready = false;
      continue;
    }
    // Without an engine there is no bank to load from.
    if (GEngine == nullptr || GEngine->TextBank()->UseMipmap(texture, 1, 0, 300).level != 0)
      ready = false;
  }
  return ready;
}

Font::Font(const FontID &id) : _id(id) {}

Font::~Font() { _sizes.Clear(); }

void Font::AddSize(FontWithSize *size) { _sizes.Add(Ref<FontWithSize>(size)); }

void Font::ClearSizes() { _sizes.Clear(); }

void Font::SetSpacing(float spaceWidth, float spacing) {
  _spaceWidth = spaceWidth;
  _spacing = spacing;
}

FontWithSize *Font::FindNearSize(float pixelHeight) const {
  FontWithSize *best = nullptr;
  float bestDiff = 0;
  for (const Ref<FontWithSize> &size : _sizes) {
    const float diff = pixelHeight - static_cast<float>(size->GetHeight());
    if (diff < -1.3f || diff > 0.2f * pixelHeight)
      continue;
    if (best == nullptr || std::fabs(diff) < bestDiff) {
      best = size;
      bestDiff = std::fabs(diff);
    }
  }
  return best;
}

FontWithSize *Font::FindClosestSize(float pixelHeight) const {
  FontWithSize *best = nullptr;
  float bestDiff = 0;
  for (const Ref<FontWithSize> &size : _sizes) {
    const float height = static_cast<float>(size->GetHeight());
    const float diff = std::fabs(pixelHeight * pixelHeight - height * height);
    if (best == nullptr || diff < bestDiff) {
      best = size;
      bestDiff = diff;
    }
  }
  return best;
}
