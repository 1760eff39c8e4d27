#include "engine/texture_bank.h"

namespace {
TextureBank BaseTextureBank;
TextureBank *CurrentTextureBank = &BaseTextureBank;
} // namespace

TextureBank *GetTextureBank() { return CurrentTextureBank; }

TextureBank *SetTextureBank(TextureBank *bank) {
  TextureBank *previous = CurrentTextureBank;
  CurrentTextureBank = bank != nullptr ? bank : &BaseTextureBank;
  return previous;
}
