// The texture-bank operations that start-up and the bank callbacks use: letting go of the
// textures of a released bank, keeping a texture loaded, and reading the texture-header lists
// of the banks. Stand-in until the full texture bank (texture cache and texture headers)
// replaces it: it lets go of nothing, accepts every header file and keeps nothing. Main thread.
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
  // Reads the headers of a "texHeaders.bin" file for the textures below the folder prefix;
  // `override` lets them replace headers read before. True when the file was read.
  virtual bool AddTextureHeaders(const char *fileName, const char *folderPrefix, bool override) {
    return (void)fileName, (void)folderPrefix, (void) override, true;
  }
  // Finishes the header table once every file was read.
  virtual void FinishTextureHeaders() {}
};

// The bank in use (never null): the base object until another is installed.
TextureBank *GetTextureBank();
// Installs a bank (not owned; null restores the base object); answers the previous one.
TextureBank *SetTextureBank(TextureBank *bank);
