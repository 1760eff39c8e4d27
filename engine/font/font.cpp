#include "engine/font/font.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/param_entry.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "core/log/text_conversion.h"
#include "core/platform/paths.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"

namespace {

constexpr int32_t GlyphsPerPage = 128;
constexpr int32_t HeaderSize = 8;

// One glyph record of a font file: all fields unsigned 16-bit, little-endian.
struct FontFileRecord {
  uint16_t code;  // character code - 32
  uint16_t page;  // texture page number
  uint16_t x, y;  // top-left corner in the page, texels
  uint16_t width; // rectangle size, texels
  uint16_t height;
  uint16_t advance; // only from version 0x101 on; else the width
};
constexpr int32_t RecordSizeOld = 12;
constexpr int32_t RecordSizeWithAdvance = 14;

uint16_t Word16(const uint8_t *bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

uint32_t Word32(const uint8_t *bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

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

void FontWithSize::Load(const char *fileName) {
  // A fresh block of this string's own, so lowering it in place touches no other holder.
  RefString name(fileName);
  if (!IsLowerCase(name))
    StrLwr(name.GetBlock()->Text());
  SetInfo(name, 0, 0, 0);
  // File names come from addon and mission configuration: none may leave the data folders.
  const bool confined = IsConfinedName(name);
  QIFStreamB in;
  if (confined)
    in.Open(FormatString("%s.fxy", name.Data()));
  if (!confined || in.fail() || in.GetDataSize() <= 0) {
    ReportLog("Cannot load font %s", fileName);
    return;
  }
  Load(in, name);
}

void FontWithSize::Load(QIStream &in, const char *name) {
  _pages.Clear();
  _pageTextures.Clear();
  SetInfo(name, 0, 0, 0);
  const int32_t size = in.GetDataSize();
  int32_t remaining = size;
  int32_t version = 0;
  uint8_t header[HeaderSize];
  if (size >= 4 && in.Read(header, 4) == 4 && Word32(header) == FileMagic) {
    if (size < HeaderSize) {
      // The magic without a whole version: nothing of the file can be used.
      DebugLog("Font %s: %d trailing bytes ignored", name, size - 4);
      return;
    }
    in.Read(header + 4, 4);
    version = int32_t(Word32(header + 4));
    remaining = size - HeaderSize;
  } else {
    in.SeekG(0);
  }
  if (version > NewestVersion) {
    // Font files are addon and mission content: a newer format is refused, not fatal.
    ReportLog("%s: Too new font (version %x)", name, version);
    return;
  }

  const int32_t recordSize = version >= 0x101 ? RecordSizeWithAdvance : RecordSizeOld;
  int32_t height = 0;
  int32_t maxWidth = 0;
  // A cut file keeps its whole records; the bytes of a partial record are never read as data.
  for (; remaining >= recordSize; remaining -= recordSize) {
    uint8_t bytes[RecordSizeWithAdvance];
    if (in.Read(bytes, recordSize) != recordSize)
      break;
    FontFileRecord record;
    record.code = Word16(bytes);
    record.page = Word16(bytes + 2);
    record.x = Word16(bytes + 4);
    record.y = Word16(bytes + 6);
    record.width = Word16(bytes + 8);
    record.height = Word16(bytes + 10);
    record.advance = recordSize == RecordSizeWithAdvance ? Word16(bytes + 12) : record.width;

    FontGlyph *glyph = AddGlyph(int32_t(record.code) + 32);
    if (record.page >= _pageTextures.Size())
      _pageTextures.Resize(record.page + 1);
    Ref<Texture> &page = _pageTextures[record.page];
    if (page.IsNull()) {
      char pageName[256];
      snprintf(pageName, sizeof(pageName), "%s-%02d.paa", name, int(record.page));
      page = LoadTextureByName(pageName);
      if (page.NotNull())
        page->SetUsageHint(3);
    }
    glyph->texture = page;
    glyph->x = record.x;
    glyph->y = record.y;
    glyph->width = uint8_t(record.width);
    glyph->height = uint8_t(record.height);
    glyph->advance = uint8_t(record.advance);
    if (record.height > height)
      height = record.height;
    if (int32_t(record.width) - 1 > maxWidth)
      maxWidth = int32_t(record.width) - 1;
  }
  if (remaining > 0)
    DebugLog("Font %s: %d trailing bytes ignored", name, remaining);

  // The blank measures like an 'o' when the file has one, else like the widest glyph.
  AddGlyph(32);
  uint8_t blankWidth = uint8_t(maxWidth), blankAdvance = uint8_t(maxWidth);
  if (const FontGlyph *o = GetGlyph('o')) {
    blankWidth = o->width;
    blankAdvance = o->advance;
  }
  FontGlyph *blank = AddGlyph(32);
  blank->width = blankWidth;
  blank->advance = blankAdvance;
  SetInfo(name, height, maxWidth, version);
}

bool FontWithSize::Preload(AbstractTextBank *bank) {
  bool ready = true;
  for (const Ref<Texture> &texture : _pageTextures) {
    if (texture.IsNull())
      continue;
    texture->SetUsageHint(3);
    if (!texture->IsReady()) {
      ready = false;
      continue;
    }
    if (bank == nullptr || bank->UseMipmap(texture, 1, 0, 300).level != 0)
      ready = false;
  }
  return ready;
}

Font::Font(const FontID &id) : _id(id) {}

Font::~Font() { _sizes.Clear(); }

void Font::Load(const RefString &name) {
  _id.name = name;
  _sizes.Clear();
  _spaceWidth = 1.0f;
  _spacing = 0.0f;
  // Each missing class or entry is reported once, by the configuration reader.
  ParamEntryRef families = GlobalConfig().FindEntry("CfgFontFamilies");
  if (families.IsNull() || !families->IsClass()) {
    GlobalConfig() >> "CfgFontFamilies";
    return;
  }
  ParamEntryRef family = families->FindEntry(name.Data());
  if (family.IsNull() || !family->IsClass()) {
    families >> name.Data();
    return;
  }
  ParamEntryRef files = family->FindEntry("fonts");
  if (files.IsNull())
    family >> "fonts";
  else if (files->IsArray()) {
    const int32_t count = files->GetSize();
    _sizes.Reserve(count, count);
    for (int32_t i = 0; i < count; ++i) {
      const RefString entry = (*files)[i].GetValue();
      Ref<FontWithSize> size(new FontWithSize);
      size->Load(GetDefaultName(entry, ""));
      if (size->GetHeight() <= 0) {
        ReportLog("Fonts file %s not found", entry.Data());
        continue;
      }
      _sizes.Add(size);
    }
  }
  ParamEntryRef spaceWidth = family->FindEntry("spaceWidth");
  if (spaceWidth.NotNull())
    _spaceWidth = spaceWidth->GetFloat();
  ParamEntryRef spacing = family->FindEntry("spacing");
  if (spacing.NotNull())
    _spacing = spacing->GetFloat();
}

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
