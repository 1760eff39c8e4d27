#include "landscape/landscape.h"

Landscape *GLandscape = nullptr;

Landscape::Landscape(Engine *engine, World *world, int32_t flags) {
  (void)engine, (void)world, (void)flags;
}

Landscape::~Landscape() {
  if (GLandscape == this)
    GLandscape = nullptr;
}
