#include "engine/texture.h"

#include "engine/engine.h"

Texture::~Texture() = default;

void Texture::Init(const char *name) { _name = name; }

AbstractTextBank::~AbstractTextBank() = default;

Ref<Texture> LoadTextureByName(const char *name) {
  if (GEngine == nullptr || name == nullptr || *name == 0)
    return Ref<Texture>();
  return GEngine->TextBank()->Load(name);
}
