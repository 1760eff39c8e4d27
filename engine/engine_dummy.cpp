#include "engine/engine_dummy.h"

#include <cstring>

#include "core/log/console.h"
#include "core/memory/free_on_demand.h"
#include "core/platform/paths.h"
#include "engine/game_functions.h"
#include "engine/texture/texture_source.h"
#include "settings/shell.h"

namespace {

// Packed ARGB channel (shift 24 alpha, 16 red, 8 green, 0 blue) in 0..1.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255.0f; }

uint32_t HashKey(const void *key) {
  const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(key)) >> 4;
  return uint32_t((bits * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

TextureDummy::~TextureDummy() { delete _source; }

void TextureDummy::OnUnused() const {
  // Always out of the live list and its index, even when no engine takes it into a cache.
  if (_liveBank != nullptr)
    _liveBank->RemoveLive(const_cast<TextureDummy *>(this));
  Texture::OnUnused();
}

int32_t TextureDummy::EnsureSource() {
  if (_levelsReady)
    return 0;
  if (_noFactory)
    return -1;
  const char *name = GetName().Data();
  // An unnamed texture gets its source from its maker or not at all.
  if (name[0] == 0)
    return -1;
  // Names come from content: a file name that leaves the data folders is never opened.
  if (name[0] != '#' && !IsConfinedName(name)) {
    _noFactory = true;
    return -1;
  }
  ITextureSourceFactory *factory = SelectTextureSourceFactory(name);
  if (factory == nullptr) {
    // Without factories (before the engine's start-up) nothing is decided by the name yet.
    if (ProceduralTextureSourceFactory() != nullptr)
      _noFactory = true;
    return -1;
  }
  ITextureSource *source = factory->Create(name, _levels, MaxLevels);
  if (source != _source) {
    delete _source;
    _source = source;
  }
  if (_source == nullptr)
    return -1;
  FillLevels();
  return 0;
}

void TextureDummy::SetSource(ITextureSource *source) {
  if (source != _source) {
    delete _source;
    _source = source;
  }
  _levelsReady = false;
  if (_source == nullptr)
    return;
  if (!_source->Init(_levels, MaxLevels)) {
    delete _source;
    _source = nullptr;
    return;
  }
  FillLevels();
}

void TextureDummy::FillLevels() {
  int32_t format = _source->GetFormat();
  if (format == PixelFormatAI88 || format == PixelFormatARGB4444 || format == PixelFormatARGB8888)
    _source->ForceAlpha();
  if (format == PixelFormatP8)
    format = PixelFormatARGB1555;
  int32_t sourceLevels = _source->GetMipmapCount();
  if (sourceLevels > MaxLevels)
    sourceLevels = MaxLevels;
  int32_t count = 0;
  for (int32_t i = 0; i < sourceLevels; ++i) {
    MipmapLevelInfo &level = _levels[i];
    level.destFormat = uint8_t(format);
    level.pitch = int16_t(ImageSize(format, level.width, 1));
    if (level.width <= 1 || level.height <= 1)
      break;
    ++count;
  }
  _levelCount = count;
  _levelsReady = true;
  _width = _levels[0].width;
  _height = _levels[0].height;
}

int32_t TextureDummy::AreaOfLevel(int32_t level) {
  (void)level;
  return EnsureSource() < 0 ? 0 : _width * _height;
}

int32_t TextureDummy::Width(int32_t level) {
  (void)level;
  return EnsureSource() < 0 ? 0 : _width;
}

int32_t TextureDummy::Height(int32_t level) {
  (void)level;
  return EnsureSource() < 0 ? 0 : _height;
}

bool TextureDummy::HasMaxColor() {
  return EnsureSource() >= 0 && _source->GetMaxColor() != 0xFFFFFFFF;
}

int32_t TextureDummy::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                    int32_t levelIndex) {
  if (EnsureSource() < 0)
    return 0;
  MipmapLevelInfo destination = level;
  destination.pitch = int16_t(ImageSize(level.destFormat, level.width, 1));
  // A level the source could not deliver is no success.
  return _source->GetMipmapData(memory, destination, levelIndex, 0) ? 1 : 0;
}

int32_t TextureDummy::RequestMipmapData(int32_t level) {
  if (EnsureSource() < 0 || level < 0 || level >= MaxLevels)
    return 0;
  return _source->RequestMipmapData(_levels, level, level, 10) ? 1 : 0;
}

Color TextureDummy::GetColor() {
  if (EnsureSource() < 0)
    return BlackColor;
  const uint32_t average = _source->GetAverageColor();
  const uint32_t maximum = _source->GetMaxColor();
  return Color(Channel(average, 16) * Channel(maximum, 16),
               Channel(average, 8) * Channel(maximum, 8), Channel(average, 0) * Channel(maximum, 0),
               Channel(average, 24) * Channel(maximum, 24));
}

int32_t TextureDummy::GetFormat() {
  return EnsureSource() < 0 ? PixelFormatNone : _source->GetFormat();
}

bool TextureDummy::IsTransparent() { return EnsureSource() >= 0 && _source->IsTransparent(); }

bool TextureDummy::IsAlpha() { return EnsureSource() >= 0 && _source->IsAlpha(); }

bool TextureDummy::IsAlphaNonOpaque() { return EnsureSource() >= 0 && _source->IsAlphaNonOpaque(); }

uint32_t TextureDummy::GetFileTime() { return EnsureSource() < 0 ? 0 : _source->GetFileTime(); }

int32_t TextureDummy::GetClampFlags() { return EnsureSource() < 0 ? 0 : _source->GetClampFlags(); }

void TextureDummy::SetClampFlags(int32_t flags) {
  if (EnsureSource() >= 0)
    _source->SetClampFlags(flags);
}

int32_t TextureDummy::GetTextureType() {
  return EnsureSource() < 0 ? 0 : _source->GetTextureType();
}

int32_t TextureDummy::GetCategory() { return EnsureSource() < 0 ? 7 : _source->GetCategory(); }

TextBankDummy::TextBankDummy() = default;

TextBankDummy::~TextBankDummy() {
  AbstractTextBank::Clear();
  for (LLink<Texture> &link : _live)
    if (auto *texture = static_cast<TextureDummy *>(link.GetLink()))
      texture->_liveBank = nullptr;
  _live.Clear();
  _index.Clear();
}

Ref<Texture> TextBankDummy::CreateTexture(ITextureSource *source) {
  Ref<TextureDummy> texture(new TextureDummy);
  texture->SetSource(source);
  return Ref<Texture>(texture.GetRef());
}

Ref<Texture> TextBankDummy::Load(const SharedString &name) {
  const void *key = name.GetRefString().GetBlock();
  if (key != nullptr) {
    if (TextureDummy *live = FindIndexed(key))
      return Ref<Texture>(live);
  } else {
    for (const LLink<Texture> &link : _live) {
      Texture *texture = link.GetLink();
      if (texture != nullptr && texture->GetName().IsNull())
        return Ref<Texture>(texture);
    }
  }
  Ref<Texture> cached = TakeFromCache(name);
  Ref<TextureDummy> texture(dynamic_cast<TextureDummy *>(cached.GetRef()));
  // A texture of another kind (cached while this bank served the engine) is served as it is.
  if (cached.NotNull() && texture.IsNull())
    return cached;
  cached.Release();
  if (texture.IsNull()) {
    texture = new TextureDummy;
    texture->Init(name);
  }
  EnterLive(texture);
  return Ref<Texture>(texture.GetRef());
}

void TextBankDummy::EnterLive(TextureDummy *texture) {
  int32_t slot = _firstFree;
  while (slot < _live.Size() && !_live[slot].IsNull())
    ++slot;
  if (slot < _live.Size())
    _live[slot] = texture;
  else
    slot = _live.Add(LLink<Texture>(texture));
  _firstFree = slot + 1;
  texture->_liveBank = this;
  texture->_liveSlot = slot;
  if (texture->GetName().NotNull())
    InsertIndex(texture);
}

void TextBankDummy::RemoveLive(TextureDummy *texture) {
  const int32_t slot = texture->_liveSlot;
  if (slot >= 0 && slot < _live.Size() && _live[slot].GetLink() == texture) {
    _live[slot] = nullptr;
    if (slot < _firstFree)
      _firstFree = slot;
  }
  if (texture->GetName().NotNull())
    EraseIndex(texture);
  texture->_liveBank = nullptr;
  texture->_liveSlot = -1;
}

TextureDummy *TextBankDummy::FindIndexed(const void *key) const {
  if (_index.Size() == 0)
    return nullptr;
  const uint32_t mask = uint32_t(_index.Size() - 1);
  const IndexSlot *slots = _index.Data();
  for (uint32_t at = HashKey(key) & mask;; at = (at + 1) & mask) {
    if (slots[at].key == key)
      return slots[at].texture;
    if (slots[at].key == nullptr)
      return nullptr;
  }
}

void TextBankDummy::InsertIndex(TextureDummy *texture) {
  if ((_indexed + 1) * 2 > _index.Size())
    GrowIndex();
  const void *key = texture->GetName().GetRefString().GetBlock();
  const uint32_t mask = uint32_t(_index.Size() - 1);
  uint32_t at = HashKey(key) & mask;
  while (_index[int32_t(at)].key != nullptr)
    at = (at + 1) & mask;
  _index[int32_t(at)] = IndexSlot{key, texture};
  ++_indexed;
}

void TextBankDummy::EraseIndex(const TextureDummy *texture) {
  if (_index.Size() == 0)
    return;
  const void *key = texture->GetName().GetRefString().GetBlock();
  const uint32_t mask = uint32_t(_index.Size() - 1);
  uint32_t at = HashKey(key) & mask;
  while (_index[int32_t(at)].texture != texture) {
    if (_index[int32_t(at)].key == nullptr)
      return;
    at = (at + 1) & mask;
  }
  // Backward-shift deletion keeps every probe run unbroken without tombstones.
  _index[int32_t(at)] = IndexSlot{nullptr, nullptr};
  --_indexed;
  for (uint32_t next = (at + 1) & mask; _index[int32_t(next)].key != nullptr;
       next = (next + 1) & mask) {
    const IndexSlot moved = _index[int32_t(next)];
    const uint32_t home = HashKey(moved.key) & mask;
    // The item may fill the hole when its home does not lie in the cyclic range (hole, next].
    if (((next - home) & mask) >= ((next - at) & mask)) {
      _index[int32_t(at)] = moved;
      _index[int32_t(next)] = IndexSlot{nullptr, nullptr};
      at = next;
    }
  }
}

void TextBankDummy::GrowIndex() {
  AutoArray<IndexSlot> old;
  old.Move(_index);
  const int32_t size = old.Size() > 0 ? old.Size() * 2 : 64;
  _index.Resize(size);
  for (int32_t i = 0; i < size; ++i)
    _index[i] = IndexSlot{nullptr, nullptr};
  _indexed = 0;
  for (const IndexSlot &slot : old)
    if (slot.texture != nullptr)
      InsertIndex(slot.texture);
}

void TextBankDummy::ListTextures(AutoArray<LLink<Texture>> &list) {
  list.Resize(_live.Size());
  for (int32_t i = 0; i < _live.Size(); ++i)
    list[i] = _live[i].GetLink();
}

EngineDummy::EngineDummy() { RegisterFreeOnDemandMemory(&_textBank); }

EngineDummy::~EngineDummy() {
  ClearFonts();
  _textBank.Unlink();
}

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
