#include "engine/engine_dummy.h"

#include <cstring>

#include "core/log/console.h"
#include "engine/game_functions.h"
#include "engine/texture/texture_source.h"
#include "settings/shell.h"

TextureDummy::~TextureDummy() = default;

TextBankDummy::~TextBankDummy() { _live.Clear(); }

Ref<Texture> TextBankDummy::Load(const char *name) {
  for (const LLink<Texture> &link : _live) {
    Texture *texture = link.GetLink();
    // Names are shared strings: equal texts compare equal.
    if (texture != nullptr && strcmp(texture->GetName(), name != nullptr ? name : "") == 0)
      return Ref<Texture>(texture);
  }
  Ref<Texture> texture(new TextureDummy);
  texture->Init(name);
  for (LLink<Texture> &link : _live) {
    if (link.IsNull()) {
      link = texture.GetRef();
      return texture;
    }
  }
  _live.Add(LLink<Texture>(texture.GetRef()));
  return texture;
}

Ref<Texture> TextBankDummy::CreateTexture() { return Ref<Texture>(new TextureDummy); }

void TextBankDummy::ListTextures(AutoArray<LLink<Texture>> &list) {
  list.Resize(_live.Size());
  for (int32_t i = 0; i < _live.Size(); ++i)
    list[i] = _live[i].GetLink();
}

EngineDummy::EngineDummy() = default;

EngineDummy::~EngineDummy() { ClearFonts(); }

EngineDummy *EngineDummy::Create() { return new EngineDummy; }

void EngineDummy::GetDepthAdjustment(int index, float *added, float *factor) {
  (void)index;
  *added = 0.0f;
  *factor = 1.0f;
}

namespace {

void DestroyEngineHook() { DoneEngine(); }
int32_t EngineQuery() { return 0; }

const EngineShellHooks ShellHooks{&DestroyEngineHook, &EngineQuery, &EngineQuery};

} // namespace

void InitEngine() {
  if (GEngine != nullptr)
    return;
  InitTextureSourceFactories();
  GEngine = EngineDummy::Create();
  if (GEngine == nullptr)
    return;
  GEngine->InitDebugFont();
  SetEngineShellHooks(&ShellHooks);
  SetEngineDiagTextHook(&EngineShowDiagText);
}

void DoneEngine() {
  if (GEngine == nullptr)
    return;
  SetEngineShellHooks(nullptr);
  SetEngineDiagTextHook(nullptr);
  Engine *engine = GEngine;
  GEngine = nullptr;
  delete engine;
  DoneTextureSourceFactories();
}
