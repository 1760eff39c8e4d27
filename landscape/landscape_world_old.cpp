// The older world formats "2WVR" to "8WVR": plain, uncompressed files whose objects are all
// loaded into memory. Every size, count and name length is checked against the bytes left.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "engine/material/tex_material.h"
#include "files/streams/input_stream.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"

namespace {

constexpr int32_t OldWorldFailed = 12;
// Entries of the fixed texture table of versions 2 to 5, and the width of each name.
constexpr int32_t OldTextureEntries = 512;
constexpr int32_t OldTextureNameWidth = 32;

int32_t ReadInt32(QIStream &in) {
  uint8_t bytes[4];
  in.Read(bytes, 4);
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

float ReadFloat(QIStream &in) {
  const int32_t bits = ReadInt32(in);
  float value = 0;
  std::memcpy(&value, &bits, 4);
  return value;
}

int64_t BytesLeft(const QIStream &in) { return int64_t(in.GetDataSize()) - int64_t(in.TellG()); }

// A name of a fixed width: up to its first zero byte, the full width without one.
RefString FixedName(const char *bytes, int32_t width) {
  int32_t length = 0;
  while (length < width && bytes[length] != 0)
    ++length;
  return RefString(bytes, length);
}

Matrix4P FrameOf(const uint8_t *bytes) {
  float f[12];
  std::memcpy(f, bytes, sizeof(f));
  const Matrix3 orientation(Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]),
                            Vector3(f[6], f[7], f[8]));
  return Matrix4P(orientation, Vector3(f[9], f[10], f[11]));
}

} // namespace

int32_t Landscape::LoadOldWorld(QIStream &in, const ParamEntry &worldClass) {
  const char *name = worldName.Data();
  auto damaged = [&](const char *format, int32_t value) {
    char reason[128];
    std::snprintf(reason, sizeof(reason), format, value);
    ReportLog("World file %s damaged: %s", name, reason);
    return OldWorldFailed;
  };
  // 1-2. The class's settings, then the magic.
  Init(worldClass);
  FlushSegmentCaches();
  fileVersion = 0;
  uint8_t magic[4] = {0, 0, 0, 0};
  if (in.Read(magic, 4) < 4 || in.fail())
    return OldWorldFailed;
  if (magic[0] < '2' || magic[0] > '8' || std::memcmp(magic + 1, "WVR", 3) != 0)
    return OldWorldFailed;
  const int32_t version = magic[0] - '0';

  // 3. Header and sizes.
  int32_t lx = 0, lz = 0, tx = 0, tz = 0;
  float grid = 0;
  if (version > 4) {
    lx = ReadInt32(in);
    lz = ReadInt32(in);
    tx = ReadInt32(in);
    tz = ReadInt32(in);
    grid = ReadFloat(in);
  } else {
    lx = ReadInt32(in);
    lz = ReadInt32(in);
    tx = lx;
    tz = lz;
    ParamEntryRef entry = worldClass.FindEntry("LandGrid");
    grid = entry.NotNull() ? entry->GetFloat() : 0.0f;
  }
  if (in.eof())
    return damaged("data cut at offset %d", 0);
  if (!SetDimensions(lx, lz, tx, tz, grid)) {
    ReportLog("World file %s damaged: dimensions", name);
    return OldWorldFailed;
  }
  ResetDerivedCaches();

  // 4. Nothing of a previous world.
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x)
      squareTextures.Set(x, z, 0);
  maxHeight = 0;

  // 5. Heights.
  const int32_t heightBytes = version == 8 ? 4 : 2;
  int32_t at = in.TellG();
  if (int64_t(terrainRange) * terrainRange * heightBytes > BytesLeft(in))
    return damaged("data cut at offset %d", at);
  for (int32_t z = 0; z < terrainRange; ++z)
    for (int32_t x = 0; x < terrainRange; ++x) {
      float height = 0;
      if (version == 8) {
        height = ReadFloat(in);
      } else {
        uint8_t bytes[2];
        in.Read(bytes, 2);
        const int16_t value = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
        height = float(double(value) * double(0.045f));
      }
      heights(x, z) = height;
    }

  // 6. Square textures.
  at = in.TellG();
  if (int64_t(landRange) * landRange * 2 > BytesLeft(in))
    return damaged("data cut at offset %d", at);
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x) {
      uint8_t bytes[2];
      in.Read(bytes, 2);
      int32_t index = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
      if (index < 0 || (version <= 5 && index > OldTextureEntries)) {
        DebugLog("Bad texture ID %d on landscape (%d,%d)", index, x, z);
        index = 0;
      }
      squareTextures.Set(x, z, uint16_t(index));
    }

  // 7. The texture table.
  int32_t textureCount = 0;
  at = in.TellG();
  if (version >= 6) {
    textureCount = ReadInt32(in);
    if (textureCount < 0 || int64_t(textureCount) * 4 > BytesLeft(in))
      return damaged("texture count %d", textureCount);
    AutoArray<char> buffer;
    buffer.Resize(4096);
    for (int32_t i = 0; i < textureCount; ++i) {
      at = in.TellG();
      const int32_t length = ReadInt32(in);
      if (length < 0 || int64_t(length) > BytesLeft(in) || in.eof())
        return damaged("data cut at offset %d", at);
      if (length == 0)
        continue;
      if (length + 1 > buffer.Size())
        buffer.Resize(length + 1);
      in.Read(buffer.Data(), length);
      buffer[length] = 0;
      if (version != 6)
        (void)ReadInt32(in);
      if (in.eof())
        return damaged("data cut at offset %d", at);
      SetWorldTexture(i, buffer.Data());
    }
  } else {
    textureCount = OldTextureEntries;
    if (int64_t(OldTextureEntries) * OldTextureNameWidth > BytesLeft(in))
      return damaged("data cut at offset %d", at);
    for (int32_t i = 0; i < OldTextureEntries; ++i) {
      char entry[OldTextureNameWidth];
      in.Read(entry, OldTextureNameWidth);
      const RefString texture = FixedName(entry, OldTextureNameWidth);
      if (texture.GetLength() > 0)
        SetWorldTexture(i, texture.Data());
    }
  }

  // 8-10. Squares beyond the table; the outside material.
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x)
      if (squareTextures.Get(x, z) >= textureCount) {
        ReportLog("Bad land texture on %d,%d", x, z);
        squareTextures.Set(x, z, 0);
      }
  outsideMaterial = MakeOutsideMaterial(worldClass, GetSquareMaterial(0, 0), enableTerrainSynth);
  if (in.fail())
    return OldWorldFailed;

  // 11. Objects until the data end or an end record.
  for (;;) {
    if (version == 2) {
      uint8_t record[64];
      if (BytesLeft(in) < 64)
        break;
      in.Read(record, 64);
      float f[4];
      std::memcpy(f, record, sizeof(f));
      const RefString model = FixedName(reinterpret_cast<const char *>(record + 16), 48);
      if (model.GetLength() == 0)
        break;
      const float x = f[0] * landGrid, z = f[2] * landGrid;
      CreateObjectByName(x, SurfaceHeight(x, z) + f[1], z, f[3], model.Data());
    } else if (version <= 5) {
      uint8_t record[128];
      if (BytesLeft(in) < 128)
        break;
      in.Read(record, 128);
      const Matrix4P frame = FrameOf(record);
      if (version == 3) {
        const RefString model = FixedName(reinterpret_cast<const char *>(record + 48), 80);
        if (model.GetLength() == 0)
          break;
        ++lastObjectID;
        AddMapObject(lastObjectID, model.Data(), frame, false);
      } else {
        int32_t id = 0;
        std::memcpy(&id, record + 48, 4);
        const RefString model = FixedName(reinterpret_cast<const char *>(record + 52), 76);
        if (model.GetLength() == 0)
          break;
        AddMapObject(id, model.Data(), frame, false);
      }
    } else {
      uint8_t record[56];
      if (BytesLeft(in) < 56)
        break;
      in.Read(record, 56);
      int32_t id = 0, length = 0;
      std::memcpy(&id, record + 48, 4);
      std::memcpy(&length, record + 52, 4);
      // An empty name ends the list; a name that does not fit ends it too.
      if (length <= 0 || int64_t(length) > BytesLeft(in))
        break;
      AutoArray<char> model;
      model.Resize(length + 1);
      in.Read(model.Data(), length);
      model[length] = 0;
      AddMapObject(id, model.Data(), FrameOf(record), false);
    }
    if (in.fail() || in.eof())
      break;
  }

  // 12-13. Numbers and derived data.
  lastObjectID = -1;
  initialObjectID = -1;
  UpdateTerrainSettings(true);
  UpdateHeightSummary(false);
  BuildLayerMap(true);
  RebuildOutsideTerrain();
  ResolveDuplicateIds();
  return 0;
}
