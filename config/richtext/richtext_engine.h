// The engine services structured text uses: fonts, textures and picture names. These are the
// least forms, installed at start-up and replaced by the display and engine subsystems; the
// default engine loads nothing.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

// A font class name with the language it was loaded for.
struct FontID {
  RefString name;
  int32_t langID = 0;
};

// One size variant of a font.
struct FontWithSize {
  float height = 0;
  bool ready = true;

  // True when every glyph texture of the variant is loaded.
  bool IsReady() const { return ready; }
};

class Font : public RefCount {
public:
  explicit Font(const FontID &id) : _id(id) {}
  const RefString &GetName() const { return _id.name; }
  int32_t GetLangID() const { return _id.langID; }
  void AddSize(float height, bool ready = true);
  int32_t SizeCount() const { return _sizes.Size(); }
  // The variant whose height is nearest to the pixel size (by the difference of the squares,
  // the first of equal candidates); null without variants.
  const FontWithSize *Select(float size) const;

private:
  FontID _id;
  AutoArray<FontWithSize> _sizes;
};

class Texture : public RefCount {
public:
  explicit Texture(const char *name, int32_t width = 0, int32_t height = 0)
      : _name(name), _width(width), _height(height) {}
  const RefString &GetName() const { return _name; }
  void SetUsageHint(int32_t hint) { _usageHint = hint; }
  int32_t GetUsageHint() const { return _usageHint; }
  // Mip level 0.
  int32_t GetWidth() const { return _width; }
  int32_t GetHeight() const { return _height; }
  bool IsReady() const { return _ready; }
  void SetReady(bool ready) { _ready = ready; }

private:
  RefString _name;
  int32_t _usageHint = 0;
  int32_t _width = 0;
  int32_t _height = 0;
  bool _ready = true;
};

// {font, size relative to the UI height, colour, shadow}.
struct TextDrawAttr {
  Font *font = nullptr;
  float size = 0;
  uint32_t color = 0;
  int32_t shadow = 0;
};

struct Rect2DFloat {
  float x = 0, y = 0, w = 0, h = 0;
};

// The texture bank's answer: the texture and a word that is non-zero while the data is pending.
struct TextureBankAnswer {
  Texture *texture = nullptr;
  int32_t pending = 0;
};

// Parameters of a textured 2-D quad.
struct Draw2DParametersExt {
  uint32_t flags = 0;
  float u[4] = {}, v[4] = {};
  uint32_t colors[4] = {};
  TextureBankAnswer texture;

  // Flags 0x8C108, texture corners (0,0), (1,0), (0,1), (1,1).
  void Init();
};

// The drawing interface of user-interface controls; this one draws nothing.
class UIViewport {
public:
  virtual ~UIViewport() = default;
  virtual void DrawText(float x, float y, const Rect2DFloat &clip, const TextDrawAttr &attr,
                        const char *text);
  // The second text form.
  virtual void DrawTextAlt(float x, float y, const Rect2DFloat &clip, const TextDrawAttr &attr,
                           const char *text);
  virtual void Draw2D(const Draw2DParametersExt &params, const Rect2DFloat &rect,
                      const Rect2DFloat &clip);
  virtual void Draw2DNoClip(const Draw2DParametersExt &params, const Rect2DFloat &rect);
  virtual void DrawLine(float x1, float y1, float x2, float y2, uint32_t color1, uint32_t color2,
                        const Rect2DFloat &clip, int32_t width);
  virtual void DrawLineNoClip(float x1, float y1, float x2, float y2, uint32_t color1,
                              uint32_t color2, float width);
};

class Engine {
public:
  constexpr Engine() = default;
  virtual ~Engine() = default;
  // Null when the font cannot be loaded.
  virtual Ref<Font> LoadFont(const FontID &id);
  // Null when the texture cannot be loaded.
  virtual Ref<Texture> LoadTexture(const char *name);
  // Width of the text in fractions of the UI area's width; 0 without size variants.
  virtual float GetTextWidth(const TextDrawAttr &attr, const char *text);
  // The user-interface area in whole pixels.
  virtual int32_t UIAreaWidth() const { return 800; }
  virtual int32_t UIAreaHeight() const { return 600; }
  // Fractions of the UI area to pixels.
  virtual Rect2DFloat UIToPixelRect(const Rect2DFloat &rect) const;
  // The texture bank request (level, top level, priority); answers the texture and the level.
  virtual TextureBankAnswer RequestTexture(Texture *texture, int32_t level, int32_t topLevel,
                                           int32_t priority);
};

// The installed engine; never null (the default engine until another is installed).
Engine *GetEngine();
// Installs the engine (null puts the default back); returns the previous one.
Engine *InstallEngine(Engine *engine);

// {name, 0}.
FontID GetFontID(const char *name);
// Through the installed engine; null when missing.
Ref<Texture> LoadTextureByName(const char *name);
// The texture path of a picture name: the name itself. An absolute name, a drive prefix or a
// ".." part gives the null text (the picture is then missing).
RefString FindPicture(const char *name);
