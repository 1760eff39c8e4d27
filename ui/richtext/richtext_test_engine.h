// Test engine of the structured-text tests: the server's engine on a 1000 x 750 screen whose UI
// area is the whole screen, with a texture bank of textures known by name only and fonts put
// into the engine's font cache by hand. Installed into GEngine for the life of the object,
// together with an empty global configuration (font names are looked up there).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_dummy.h"
#include "engine/font/font.h"
#include "engine/texture.h"
#include "engine/texture/texture_source.h"
#include "settings/global_config.h"

namespace richtexttest {

// 400 x 100 texels; a name with "unready" answers not ready. Records the usage hint.
class TestTexture final : public Texture {
public:
  explicit TestTexture(const char *name) {
    Init(name);
    _ready = strstr(name, "unready") == nullptr;
  }
  int32_t Width(int32_t level) override { return level == 0 ? 400 : 0; }
  int32_t Height(int32_t level) override { return level == 0 ? 100 : 0; }
  int32_t IsReady() override { return _ready ? 1 : 0; }
  void SetUsageHint(int32_t hint) override { usageHint = hint; }

  int32_t usageHint = 0;

private:
  bool _ready = true;
};

// Every name loads. The mipmap requests are recorded as "level,top,priority"; a texture named
// with "pending" answers level 1 (still loading), any other level 0.
class TestTextBank final : public AbstractTextBank {
public:
  Ref<Texture> Load(const SharedString &name) override {
    lastTexture = name.Data();
    return Ref<Texture>(new TestTexture(name.Data()));
  }
  // No texture of these tests comes from a source.
  Ref<Texture> CreateTexture(ITextureSource *source) override {
    delete source;
    return Ref<Texture>();
  }
  MipInfo UseMipmap(Texture *texture, int32_t level, int32_t topLevel, int32_t priority) override {
    requests.push_back(std::to_string(level) + "," + std::to_string(topLevel) + "," +
                       std::to_string(priority));
    return MipInfo{texture, strstr(texture->GetName(), "pending") != nullptr ? 1 : 0};
  }

  std::string lastTexture;
  std::vector<std::string> requests;
};

class TestEngine final : public EngineDummy {
public:
  TestEngine() : _previous(GEngine) {
    uiTopLeftX = uiTopLeftY = 0.0f;
    uiBottomRightX = uiBottomRightY = 1.0f;
    GEngine = this;
    InitGlobalConfig();
  }
  ~TestEngine() override {
    ExitGlobalConfig();
    GEngine = _previous;
  }

  int GetWidth() override { return 1000; }
  int GetHeight() override { return 750; }
  AbstractTextBank *TextBank() override { return &bank; }

  // A font in the cache under the (lower-case) name: one 20-pixel size per entry of `sizes`
  // whose glyphs 33..126 are 10 pixels wide and whose "\xC3\xA9" is 20; a size marked false
  // has a page texture that is not ready.
  Font *AddFont(const char *name, std::vector<bool> sizes) {
    FontID id;
    id.name = name;
    Ref<Font> font(new Font(id));
    for (bool ready : sizes) {
      Ref<FontWithSize> size(new FontWithSize);
      size->SetInfo(name, 20, 9, 0x101);
      for (int32_t code = 33; code < 127; ++code) {
        FontGlyph *glyph = size->AddGlyph(code);
        glyph->width = glyph->advance = 10;
        glyph->height = 20;
      }
      FontGlyph *wide = size->AddGlyph(0xE9);
      wide->width = wide->advance = 20;
      if (!ready)
        size->SetPageTexture(0, Ref<Texture>(new TestTexture("unready-00.paa")));
      font->AddSize(size);
    }
    GetFontCache().Add(font);
    return font;
  }

  TestTextBank bank;

private:
  Engine *_previous;
};

} // namespace richtexttest
