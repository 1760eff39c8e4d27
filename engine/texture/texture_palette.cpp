#include "engine/texture/texture_palette.h"

#include <cstring>
#include <new>

#include "engine/texture/pixel_format.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

bool ReadU32(QIStream &in, uint32_t &value) {
  uint8_t b[4];
  if (in.Read(b, 4) != 4)
    return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

int32_t Remaining(const QIStream &in) {
  return const_cast<QIStream &>(in).GetDataSize() - in.TellG();
}

// Reads the tagged sections; hands each known one to the visitor. -1 when the data end inside
// a section or a length passes the end.
template <class Visit> int32_t ReadSections(QIStream &in, Visit visit) {
  for (;;) {
    const int32_t position = in.TellG();
    char tag[4];
    if (in.Read(tag, 4) != 4 || memcmp(tag, "GGAT", 4) != 0) {
      in.ClearFlags();
      in.SeekG(position);
      return 0;
    }
    char name[4];
    uint32_t length = 0;
    if (in.Read(name, 4) != 4 || !ReadU32(in, length))
      return -1;
    if (memcmp(name, "CGVA", 4) == 0 || memcmp(name, "CXAM", 4) == 0 ||
        memcmp(name, "GALF", 4) == 0) {
      // These take their four bytes whatever the length says.
      uint32_t value = 0;
      if (!ReadU32(in, value))
        return -1;
      visit(name, value, nullptr, 0);
    } else if (length > uint32_t(Remaining(in))) {
      // A length that runs past the data.
      return -1;
    } else if (memcmp(name, "SFFO", 4) == 0) {
      const int32_t n = int32_t(length / 4);
      for (int32_t k = 0; k < n; ++k) {
        uint32_t value = 0;
        if (!ReadU32(in, value))
          return -1;
        visit(name, value, &k, n);
      }
    } else {
      in.Skip(int32_t(length));
    }
    if (in.fail())
      return -1;
  }
}

} // namespace

void TransferFlag(SerializeBinStream &stream, bool &flag) {
  uint8_t byte = flag ? 1 : 0;
  stream.TransferValue(byte);
  flag = byte != 0;
}

TexturePalette &TexturePalette::operator=(const TexturePalette &other) {
  if (this == &other)
    return *this;
  FreeColors();
  if (other.count > 0 && AllocateColors(other.count))
    memcpy(colors, other.colors, size_t(count) * 4);
  averageRed = other.averageRed;
  averageGreen = other.averageGreen;
  averageBlue = other.averageBlue;
  averageAlpha = other.averageAlpha;
  averageColor = other.averageColor;
  maxColor = other.maxColor;
  clampFlags = other.clampFlags;
  transparentIndex = other.transparentIndex;
  hasMaxColor = other.hasMaxColor;
  alpha = other.alpha;
  transparent = other.transparent;
  alphaNotOpaque = other.alphaNotOpaque;
  return *this;
}

void TexturePalette::FreeColors() {
  delete[] colors;
  colors = nullptr;
  count = 0;
}

bool TexturePalette::AllocateColors(int32_t n) {
  FreeColors();
  if (n <= 0)
    return true;
  colors = new (std::nothrow) uint32_t[size_t(n)];
  if (colors == nullptr)
    return false;
  count = n;
  return true;
}

int32_t TexturePalette::Load(QIStream &in, int32_t *offsets, int32_t maxOffsets, int32_t format) {
  clampFlags = 0;
  maxColor = 0xFFFFFFFF;
  hasMaxColor = false;
  averageColor =
      format == PixelFormatAI88 || format == PixelFormatARGB4444 || format == PixelFormatARGB8888
          ? 0x80C02020
          : 0xFF802020;
  const int32_t sections =
      ReadSections(in, [&](const char *name, uint32_t value, const int32_t *index, int32_t) {
        if (memcmp(name, "CGVA", 4) == 0) {
          averageColor = value;
        } else if (memcmp(name, "CXAM", 4) == 0) {
          maxColor = value;
          hasMaxColor = true;
        } else if (memcmp(name, "GALF", 4) == 0) {
          if (value & 1)
            alpha = true;
          if (value & 2)
            transparent = true;
        } else if (index != nullptr && *index < maxOffsets && offsets != nullptr) {
          offsets[*index] = int32_t(value);
        }
      });
  if (sections < 0) {
    FreeColors();
    return -1;
  }
  averageRed = float((averageColor >> 16) & 0xFF) / 255.0f;
  averageGreen = float((averageColor >> 8) & 0xFF) / 255.0f;
  averageBlue = float(averageColor & 0xFF) / 255.0f;
  averageAlpha = float(averageColor >> 24) / 255.0f;
  if (alpha && (averageColor & 0x80000000) == 0)
    alphaNotOpaque = true;

  uint8_t countBytes[2];
  if (in.Read(countBytes, 2) != 2) {
    FreeColors();
    return -1;
  }
  const int32_t n = countBytes[0] | countBytes[1] << 8;
  if (n > 256)
    return 1;
  transparentIndex = -1;
  if (n * 3 > Remaining(in) || !AllocateColors(n)) {
    FreeColors();
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b[3];
    if (in.Read(b, 3) != 3) {
      FreeColors();
      return -1;
    }
    colors[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    if (colors[i] == 0xFF00FF || colors[i] == 0x00FFFF)
      transparentIndex = i;
  }
  if (transparentIndex >= 0) {
    colors[transparentIndex] = averageColor & 0xFFFFFF;
    transparent = true;
  }
  return 0;
}

int32_t TexturePalette::Skip(QIStream &in) {
  if (ReadSections(in, [](const char *, uint32_t, const int32_t *, int32_t) {}) < 0)
    return -1;
  uint8_t countBytes[2];
  if (in.Read(countBytes, 2) != 2)
    return -1;
  const int32_t n = countBytes[0] | countBytes[1] << 8;
  if (n > 256)
    return 1;
  if (n * 3 > Remaining(in))
    return -1;
  in.Skip(n * 3);
  return in.fail() ? -1 : 0;
}

void TexturePalette::Serialize(SerializeBinStream &stream) {
  int32_t n = count;
  stream.TransferValue(n);
  if (stream.IsLoading()) {
    // Each colour takes 4 bytes: a count the data cannot hold is refused before allocating.
    if (n < 0 || !stream.CanHold(n > INT32_MAX / 4 ? INT32_MAX : n * 4, false) ||
        !AllocateColors(n)) {
      FreeColors();
      stream.SetError(LSUnsupportedFormat);
      return;
    }
  }
  if (count > 0)
    stream.TransferBinary(colors, count * 4, false);
  stream.TransferValue(averageRed);
  stream.TransferValue(averageGreen);
  stream.TransferValue(averageBlue);
  stream.TransferValue(averageAlpha);
  stream.TransferValue(averageColor);
  stream.TransferValue(maxColor);
  stream.TransferValue(clampFlags);
  stream.TransferValue(transparentIndex);
  TransferFlag(stream, hasMaxColor);
  TransferFlag(stream, alpha);
  TransferFlag(stream, transparent);
  TransferFlag(stream, alphaNotOpaque);
}
