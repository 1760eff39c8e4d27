// The palette and colour statistics of a texture file: the tagged sections before the levels
// (average and maximum colour, alpha flags, level offsets) and the palette of up to 256 colours.
// Owned by one file source or texture header; one thread at a time.
#pragma once

#include <cstdint>

class QIStream;
class SerializeBinStream;

class TexturePalette {
public:
  TexturePalette() = default;
  TexturePalette(const TexturePalette &other) { *this = other; }
  TexturePalette &operator=(const TexturePalette &other);
  ~TexturePalette() { FreeColors(); }

  // Reads the sections and the palette at the stream's position; the first maxOffsets level
  // offsets of an "SFFO" section go to offsets. 0 when read, 1 for a palette of more than 256
  // colours, -1 when the stream ends inside a section or the palette (or a length runs past the
  // data).
  int32_t Load(QIStream &in, int32_t *offsets, int32_t maxOffsets, int32_t format);
  // Steps over the sections and the palette without keeping anything; results as Load.
  static int32_t Skip(QIStream &in);
  // Transfers every field, the colours included, in either direction.
  void Serialize(SerializeBinStream &stream);

  // Sets alpha when neither alpha nor a maximum colour came from the file.
  void ForceAlpha() {
    if (!alpha && !hasMaxColor)
      alpha = true;
  }

  int32_t count = 0;
  uint32_t *colors = nullptr;
  float averageRed = 0, averageGreen = 0, averageBlue = 0, averageAlpha = 1;
  uint32_t averageColor = 0xFF000000;
  uint32_t maxColor = 0xFFFFFFFF;
  int32_t clampFlags = 0;
  int32_t transparentIndex = -1;
  bool hasMaxColor = false;
  bool alpha = false;
  bool transparent = false;
  bool alphaNotOpaque = false;

private:
  void FreeColors();
  // Sets the count and allocates the colours; false (count 0) when out of memory.
  bool AllocateColors(int32_t n);
};

// A flag as one byte (any non-zero byte reads as set).
void TransferFlag(SerializeBinStream &stream, bool &flag);
