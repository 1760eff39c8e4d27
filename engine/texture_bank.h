// The texture-bank operations that start-up and the bank callbacks use: letting go of the
// textures of a released bank and keeping a texture loaded. Stand-in until the full texture
// bank (texture cache) replaces it: it lets go of nothing and keeps nothing. Main thread.
#pragma once

class QFBank;
class Texture;

class TextureBank {
public:
  TextureBank() = default;
  TextureBank(const TextureBank &) = delete;
  TextureBank &operator=(const TextureBank &) = delete;
  virtual ~TextureBank() = default;

  // Lets go of every texture loaded from the bank.
  virtual void ReleaseBankTextures(QFBank *bank) { (void)bank; }
  // Keeps the texture loaded for the rest of the run.
  virtual void PreloadTexture(Texture *texture) { (void)texture; }
};

// The bank in use (never null): the base object until another is installed.
TextureBank *GetTextureBank();
// Installs a bank (not owned; null restores the base object); answers the previous one.
TextureBank *SetTextureBank(TextureBank *bank);
