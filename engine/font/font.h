// Fonts: the font identifier that configuration lookups produce, the counted font family of
// "CfgFontFamilies" with its pixel sizes, each size read from one font file into a glyph table
// on its texture pages (from the engine's texture bank), and the attributes of a piece of text.
// A family owns its sizes, a size its page textures. Main thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "engine/texture.h"

class QIStream;

// The font class name to load and the number of the language it was chosen for (9 English).
struct FontID {
  RefString name;
  int32_t langID = 9;
};

// One character: its rectangle on a texture page (texels) and its advance (pixels of the size).
struct FontGlyph {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The page texture that holds the glyph; null when the page could not be loaded.
  Ref<Texture> texture;
  uint16_t x = 0, y = 0;
  uint8_t width = 0, height = 0, advance = 0;
};

// The glyphs of one page of 128 codes: a run of consecutive codes from `firstCode` (0..127).
struct FontGlyphPage {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t firstCode = 0;
  AutoArray<FontGlyph> glyphs;
};

// One pixel size of a font family (one font file). Glyphs are keyed by character code.
class FontWithSize : public RefCount {
public:
  // Font file format ("%s.fxy", little-endian): optional magic "ZVFo" and 32-bit version, then
  // records of unsigned 16-bit fields up to the end of the file: code - 32, texture page, x, y,
  // width, height and (version 0x101 on) the advance. Without the magic the records start at 0
  // and the version is 0.
  static constexpr uint32_t FileMagic = 0x6F46565A; // "ZVFo"
  static constexpr int32_t NewestVersion = 0x101;

  FontWithSize();
  ~FontWithSize() override;

  // Reads the file "<name>.fxy" (name lower-cased first) and loads the page textures
  // "<name>-NN.paa" named by its records. A file that is missing, empty or of a name that leaves
  // the data folders: report line "Cannot load font %s"; a version above 0x101: report line
  // "%s: Too new font (version %x)". Either way the size stays empty (height 0).
  void Load(const char *fileName);
  // The same over the bytes of a stream; `name` (lower case) is the size's name.
  void Load(QIStream &in, const char *name);

  // Null for a negative code, a page that does not exist or a code outside the page's run.
  // Read only: constant time, no allocation, no reference count changed.
  const FontGlyph *GetGlyph(int32_t code) const;
  // The glyph of the code, created zeroed when missing; every glyph keeps its code whatever
  // order the codes come in. The code must not be negative.
  FontGlyph *AddGlyph(int32_t code);

  // What the file reader stores: the lower-case name, the largest glyph height in pixels, the
  // largest (glyph width - 1) and the file version.
  void SetInfo(const char *name, int32_t height, int32_t maxWidth, int32_t version);
  const RefString &GetName() const { return _name; }
  int32_t GetHeight() const { return _height; }
  int32_t GetMaxWidth() const { return _maxWidth; }
  int32_t GetVersion() const { return _version; }

  // Texture page i (null until a glyph on it was read); the page list grows as needed.
  void SetPageTexture(int32_t page, Texture *texture);
  Texture *GetPageTexture(int32_t page) const;
  int32_t PageTextureCount() const { return _pageTextures.Size(); }

  // Whether every page texture is in memory (true without pages). Each page is given the usage
  // hint 3 again and asked from the bank (level 1, priority 300); all pages are asked even after
  // one failed. Without a bank nothing can be in memory: false when there are pages.
  bool Preload(AbstractTextBank *bank);

private:
  AutoArray<FontGlyphPage> _pages;
  AutoArray<Ref<Texture>> _pageTextures;
  int32_t _height = 0;
  int32_t _maxWidth = 0;
  RefString _name;
  int32_t _version = 0;
};

// A font family, shared by count: its sizes in the order of the family's "fonts" array.
class Font : public RefCount {
public:
  explicit Font(const FontID &id);
  ~Font() override;

  // Fills the family from "CfgFontFamilies" >> name: one size per file of its "fonts" array (a
  // size that does not load is left out after the report line "Fonts file %s not found"), then
  // "spaceWidth" and "spacing" (also from base classes). Missing classes or entries are
  // reported by the configuration reader and leave the family without sizes.
  void Load(const RefString &name);

  const RefString &GetName() const { return _id.name; }
  int32_t GetLangID() const { return _id.langID; }
  void SetLangID(int32_t langID) { _id.langID = langID; }

  // Appends a size (the family reader adds them in the order of its "fonts" array).
  void AddSize(FontWithSize *size);
  int32_t SizeCount() const { return _sizes.Size(); }
  FontWithSize *GetSize(int32_t index) const { return _sizes[index]; }
  // Drops every size (and with them the glyph textures).
  void ClearSizes();

  // Width of a blank and the gap after every character, as multiples of the reference width.
  float GetSpaceWidth() const { return _spaceWidth; }
  float GetSpacing() const { return _spacing; }
  void SetSpacing(float spaceWidth, float spacing);

  // Among the sizes with height between 0.8 h and h + 1.3 the one nearest to h (the earliest on
  // ties); null when none qualifies.
  FontWithSize *FindNearSize(float pixelHeight) const;
  // The size with the smallest |h^2 - height^2| (the earliest on ties); null without sizes.
  FontWithSize *FindClosestSize(float pixelHeight) const;

private:
  FontID _id;
  AutoArray<Ref<FontWithSize>> _sizes;
  float _spaceWidth = 1.0f;
  float _spacing = 0.0f;
};

// The attributes of one piece of text.
struct TextDrawAttr {
  // Text height as a fraction of the UI area's height.
  float size = 0;
  // Not owned.
  Font *font = nullptr;
  // Packed colour: alpha in bits 24-31, then red, green, blue.
  uint32_t color = 0;
  // Every character advances by the size's maximum width instead of its own advance.
  bool fixedWidth = false;
  // 2 marks every glyph quad with the flag 0x10000000.
  int32_t shadow = 0;
};
