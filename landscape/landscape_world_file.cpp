// Loading a world: the world file is opened through the file server and read as the "OPRW"
// format (versions 3 and 15-24) by `TransferWorld`, or as one of the older "2WVR"-"8WVR"
// formats. Every count, size and offset the file gives is checked against the bytes left before
// it is used; a damaged or refused file leaves the empty flat world of the world class.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/containers/shared_string.h"
#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "engine/material/tex_material.h"
#include "engine/objects/entity_type.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/ls_error.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/vehicle_type_bank.h"
#include "mission/locations/location.h"
#include "mission/locations/location_builders.h"

namespace {

constexpr int32_t MagicOf(const char *text) {
  return int32_t(uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) |
                 (uint32_t(uint8_t(text[2])) << 16) | (uint32_t(uint8_t(text[3])) << 24));
}

constexpr int32_t WorldMagic = MagicOf("OPRW");
constexpr int32_t LoadCodeCannotOpen = 12;
constexpr int32_t LoadCodeRefused = 3;
constexpr int32_t LoadCodeDamaged = 4;

// The reading state of one world file: the stream, the file's size and the one damage line.
struct WorldReader {
  Landscape &land;
  SerializeBinStream &stream;
  QIStream &in;
  const char *name;
  int64_t fileSize;
  bool damaged = false;

  int64_t Left() const { return fileSize - int64_t(in.TellG()); }

  // Writes the damage line (once) and marks the stream's decoding error; always false.
  bool Damage(const char *format, ...) FRAME_PRINTF(2, 3) {
    if (!damaged) {
      char reason[256];
      va_list args;
      va_start(args, format);
      std::vsnprintf(reason, sizeof(reason), format, args);
      va_end(args);
      ReportLog("World file %s damaged: %s", name, reason);
    }
    damaged = true;
    stream.SetError(LSUnsupportedFormat);
    return false;
  }
  // After a section that began at `start`: the end of the data reached inside it, a failed
  // block or grid, or a string that failed to read is damage. A string that ends with the data
  // is a failed string; a block cut by the end is cut data.
  enum class Section { Block, Grid, Strings };
  bool Check(int32_t start, Section kind = Section::Block) {
    if (damaged)
      return false;
    const bool failed = stream.GetError() != LSOK;
    if (kind == Section::Strings && failed)
      return Damage("block does not decode at offset %d", start);
    if (in.eof())
      return Damage("data cut at offset %d", start);
    if (failed)
      return Damage(kind == Section::Grid ? "packed grid at offset %d"
                                          : "block does not decode at offset %d",
                    start);
    return true;
  }
  int32_t ReadInt() { return stream.LoadInt(); }
  float ReadFloat() {
    float value = 0;
    stream.TransferValue(value);
    return value;
  }
};

// The least number of bytes a block of n bytes takes in the file.
int64_t LeastBlockSize(int64_t n, bool lzo) {
  if (n < SerializeBinStream::CompressFrom)
    return n;
  return n / (lzo ? 256 : 9) + 1;
}

// Segment texture names "p_XXX-ZZZ_..." with decimal digits; the n-count of the name's tail.
bool ParseSegmentTexture(const char *name, int32_t &x, int32_t &z, int32_t &nCount) {
  const size_t length = std::strlen(name);
  if (length < 10 || name[0] != 'p' || name[1] != '_' || name[5] != '-' || name[9] != '_')
    return false;
  for (int32_t i : {2, 3, 4, 6, 7, 8})
    if (name[i] < '0' || name[i] > '9')
      return false;
  x = (name[2] - '0') * 100 + (name[3] - '0') * 10 + (name[4] - '0');
  z = (name[6] - '0') * 100 + (name[7] - '0') * 10 + (name[8] - '0');
  nCount = 0;
  for (size_t i = 9; i < length && name[i] != '.'; ++i)
    nCount += name[i] == 'n' ? 1 : 0;
  return true;
}

Matrix4P FrameFromFloats(const float f[12]) {
  const Matrix3 orientation(Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]),
                            Vector3(f[6], f[7], f[8]));
  return Matrix4P(orientation, Vector3(f[9], f[10], f[11]));
}

// Whether the slots of the tree (or the one slot without a tree), in storage order, are 32-bit
// offsets with previous <= offset <= end.
bool OffsetsAscend(const QuadTreeNode *node, uint64_t inlineSlot, int32_t &previous, int32_t end) {
  if (node == nullptr) {
    const int32_t offset = int32_t(uint32_t(inlineSlot));
    return offset >= previous && offset <= end;
  }
  for (int i = 0; i < 16; ++i) {
    if (node->IsNode(i)) {
      if (!OffsetsAscend(node->Child(i), 0, previous, end))
        return false;
      continue;
    }
    const int32_t offset = int32_t(uint32_t(node->slots[i]));
    if (offset < previous || offset > end)
      return false;
    previous = offset;
  }
  return true;
}

// A placement record of the file (an object whose model has an entity type).
struct PlacementRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  SharedString className;
  SharedString model;
  Vector3 position;
  int32_t id = 0;
};

} // namespace

int32_t Landscape::LoadWorld(const char *name, const ParamEntry &worldClass) {
  const char *fileName = name != nullptr ? name : "";
  worldName = fileName;
  delete worldFile;
  worldFile = new QIFStreamB;
  int32_t code = 0;
  if (fileName[0] == 0) {
    code = LoadCodeCannotOpen;
  } else {
    worldFile->Open(fileName);
    if (worldFile->fail())
      code = LoadCodeCannotOpen;
  }
  if (code == 0) {
    SerializeBinStream stream(worldFile);
    if (LoadWorldFile(stream, worldClass)) {
      if (stream.GetError() == LoadCodeRefused)
        code = LoadCodeRefused;
      else if (stream.GetError() != LSOK)
        code = LoadCodeDamaged;
    } else {
      worldFile->SeekG(0);
      worldFile->ClearFlags();
      code = LoadOldWorld(*worldFile, worldClass);
    }
  }
  if (code == 0)
    return 0;
  ReportLog("Cannot load world '%s'", fileName);
  // The empty flat world of the class, without the file.
  Init(worldClass);
  SetDimensions(32, 32, 32, 32, 50.0f);
  ResetDerivedCaches();
  Init(worldClass);
  objectIndex = nullptr;
  mapObjectIndex = nullptr;
  objectsFromFile = false;
  delete worldFile;
  worldFile = new QIFStreamB;
  worldName = "";
  fileVersion = 0;
  fileUsesLzo = false;
  lastObjectID = -1;
  initialObjectID = -1;
  return code;
}

bool Landscape::LoadWorldFile(SerializeBinStream &stream, const ParamEntry &worldClass) {
  QIStream *in = stream.GetInput();
  if (in == nullptr)
    return false;
  const int32_t start = in->TellG();
  uint8_t magic[4] = {0, 0, 0, 0};
  in->Read(magic, 4);
  const bool isWorld = !in->fail() && std::memcmp(magic, "OPRW", 4) == 0;
  in->SeekG(start);
  if (!isWorld) {
    stream.SetError(1);
    return false;
  }
  TransferWorld(stream, worldClass);
  return true;
}

void Landscape::TransferWorld(SerializeBinStream &stream, const ParamEntry &worldClass) {
  // The save direction is the world writer's.
  if (!stream.IsLoading())
    return;
  QIStream &in = *stream.GetInput();
  WorldReader reader{*this, stream, in, worldName.Data(), int64_t(in.GetDataSize())};

  // 1-3. The class's settings, magic and version.
  Init(worldClass);
  if (reader.ReadInt() != WorldMagic) {
    stream.SetError(1);
    return;
  }
  const int32_t version = reader.ReadInt();
  if (version != 3 && (version < 15 || version > 24)) {
    ReportLog("Bad version %d in landscape %s", version, worldName.Data());
    stream.SetError(LoadCodeRefused);
    return;
  }
  const bool v3 = version == 3;
  fileVersion = version;
  fileUsesLzo = version > 22;
  stream.SetVersion(version);
  stream.SetUseLZO(fileUsesLzo);

  // 4. Sizes; the fixed-size blocks must fit the file before anything is allocated.
  const int32_t lx = reader.ReadInt(), lz = reader.ReadInt();
  const int32_t tx = reader.ReadInt(), tz = reader.ReadInt();
  float grid = 0;
  if (v3) {
    ParamEntryRef entry = worldClass.FindEntry("LandGrid");
    grid = entry.NotNull() ? entry->GetFloat() : 0.0f;
  } else {
    grid = reader.ReadFloat();
  }
  if (!reader.Check(8))
    return;
  {
    const int64_t land = int64_t(lx) * int64_t(lz);
    const int64_t terrain = int64_t(tx) * int64_t(tz);
    int64_t least = 0;
    if (lx >= 0 && lz >= 0 && tx >= 0 && tz >= 0 && land <= (int64_t(1) << 31) &&
        terrain <= (int64_t(1) << 28)) {
      auto block = [&](int64_t n) { least += LeastBlockSize(n, fileUsesLzo); };
      const int64_t packed = 5;
      if (v3) {
        block(land * 4);
        block(land);
        block(land * 2);
        block(land * 4);
        block(terrain * 4);
      } else {
        least += 3 * packed; // square words, land layers, square textures
        if (version <= 20)
          block(land * 2);
        if (version >= 18)
          block(terrain);
        if (version >= 22)
          block(terrain);
        block(terrain * 4);
        least += 2 * packed; // the two cell indexes
        block(land);
        block(terrain);
      }
      if (least > reader.Left()) {
        reader.Damage("blocks do not fit the file");
        return;
      }
    }
  }
  if (!SetDimensions(lx, lz, tx, tz, grid)) {
    reader.Damage("dimensions");
    return;
  }
  ResetDerivedCaches();
  const int32_t land = landRange * landRange;
  const int32_t terrain = terrainRange * terrainRange;

  // 5. Square words and land layers.
  int32_t at = in.TellG();
  if (v3) {
    AutoArray<int32_t> words;
    words.Resize(land);
    stream.TransferBinary(words.Data(), land * 4, true);
    if (!reader.Check(at))
      return;
    for (int32_t z = 0; z < landRange; ++z)
      for (int32_t x = 0; x < landRange; ++x) {
        const uint32_t w = uint32_t(words[z * landRange + x]);
        squareFlags.Set(x, z, uint16_t((w & 7u) + ((w >> 1) & ~7u)));
      }
    UpgradeSquareFlags(squareFlags);
    at = in.TellG();
    AutoArray<uint8_t> layers;
    layers.Resize(land);
    stream.TransferBinary(layers.Data(), land, true);
    if (!reader.Check(at))
      return;
    for (int32_t z = 0; z < landRange; ++z)
      for (int32_t x = 0; x < landRange; ++x)
        landLayers.Set(x, z, layers[z * landRange + x]);
  } else {
    squareFlags.SerializeBin(stream);
    if (!reader.Check(at, WorldReader::Section::Grid))
      return;
    if (version <= 18)
      UpgradeSquareFlags(squareFlags);
    at = in.TellG();
    landLayers.SerializeBin(stream);
    if (!reader.Check(at, WorldReader::Section::Grid))
      return;
  }

  // 6. Mount points.
  at = in.TellG();
  const int32_t mounts = reader.ReadInt();
  if (mounts < 0 || int64_t(mounts) * 12 > reader.Left()) {
    reader.Damage("mount count %d", mounts);
    return;
  }
  for (int32_t i = 0; i < mounts; ++i) {
    Vector3 point;
    point.x = reader.ReadFloat();
    point.y = reader.ReadFloat();
    point.z = reader.ReadFloat();
    Ref<Location> mount = MakeMountLocation(point);
    if (mount.NotNull()) {
      mount->importance = point.y;
      locations.Add(mount);
    }
  }
  UpdateLocationIsolation();
  if (!reader.Check(at))
    return;

  // 7. Square textures and the retired block.
  at = in.TellG();
  AutoArray<int32_t> textureIndex;
  textureIndex.Resize(land);
  if (v3) {
    AutoArray<int16_t> values;
    values.Resize(land);
    stream.TransferBinary(values.Data(), land * 2, true);
    for (int32_t i = 0; i < land; ++i)
      textureIndex[i] = values[i];
    if (!reader.Check(at))
      return;
    at = in.TellG();
    stream.SkipData(land * 4, true);
  } else {
    squareTextures.SerializeBin(stream);
    if (!reader.Check(at, WorldReader::Section::Grid))
      return;
    for (int32_t z = 0; z < landRange; ++z)
      for (int32_t x = 0; x < landRange; ++x)
        textureIndex[z * landRange + x] = squareTextures.Get(x, z);
    at = in.TellG();
    if (version <= 20)
      stream.SkipData(land * 2, true);
  }
  if (!reader.Check(at))
    return;

  // 8. Vertex bytes and layers.
  if (version > 17) {
    at = in.TellG();
    vertexBytesFile.Dim(terrainRange, terrainRange);
    stream.TransferBinary(vertexBytesFile.Data(), terrain, true);
    if (!reader.Check(at))
      return;
    vertexBytes.Dim(terrainRange, terrainRange);
    std::memcpy(vertexBytes.Data(), vertexBytesFile.Data(), size_t(terrain));
  }
  vertexLayers.Dim(terrainRange, terrainRange);
  if (version > 21) {
    at = in.TellG();
    stream.TransferBinary(vertexLayers.Data(), terrain, true);
    if (!reader.Check(at))
      return;
  } else {
    std::memset(vertexLayers.Data(), 0, size_t(terrain));
  }

  // 9. Heights; values that are not finite become 0.
  at = in.TellG();
  stream.TransferBinary(heights.Data(), terrain * 4, true);
  if (!reader.Check(at))
    return;
  {
    int32_t notFinite = 0;
    float *height = heights.Data();
    for (int32_t i = 0; i < terrain; ++i)
      if (!std::isfinite(height[i])) {
        height[i] = 0;
        ++notFinite;
      }
    if (notFinite > 0)
      ReportLog("World file %s: %d heights not finite, set to 0", worldName.Data(), notFinite);
  }

  // 10. A new index of the cells' records.
  objectIndex = new ObjectRectIndex;
  objectIndex->Resize(landRange, landRange);

  // 11. Textures, merged over the segment textures.
  at = in.TellG();
  const int32_t textureCount = reader.ReadInt();
  if (textureCount < 0 || int64_t(textureCount) * 2 > reader.Left()) {
    reader.Damage("texture count %d", textureCount);
    return;
  }
  AutoArray<RefString> names;
  names.Resize(textureCount);
  for (int32_t i = 0; i < textureCount; ++i) {
    stream.Transfer(names[i]);
    (void)in.Get();
  }
  if (!reader.Check(at))
    return;
  AutoArray<int32_t> merge;
  merge.Resize(textureCount);
  {
    int32_t maxX = -1, maxZ = -1;
    for (int32_t i = 0; i < textureCount; ++i) {
      int32_t x = 0, z = 0, n = 0;
      if (ParseSegmentTexture(names[i].Data(), x, z, n)) {
        maxX = x > maxX ? x : maxX;
        maxZ = z > maxZ ? z : maxZ;
      }
    }
    AutoArray<int32_t> base;
    const int32_t baseX = maxX + 1;
    base.Resize(baseX * (maxZ + 1));
    for (int32_t i = 0; i < base.Size(); ++i)
      base[i] = -1;
    for (int32_t i = 0; i < textureCount; ++i) {
      int32_t x = 0, z = 0, n = 0;
      if (ParseSegmentTexture(names[i].Data(), x, z, n) && n == 0)
        base[z * baseX + x] = i;
    }
    for (int32_t i = 0; i < textureCount; ++i) {
      merge[i] = i;
      int32_t x = 0, z = 0, n = 0;
      if (ParseSegmentTexture(names[i].Data(), x, z, n) && base[z * baseX + x] >= 0)
        merge[i] = base[z * baseX + x];
    }
  }
  for (int32_t i = 0; i < textureCount; ++i)
    if (merge[i] == i)
      (void)FileDataReady(names[i].Data());
  materials.Resize(textureCount);
  for (int32_t i = 0; i < textureCount; ++i) {
    materials[i] = nullptr;
    if (merge[i] == i)
      SetWorldTexture(i, names[i].Data());
  }
  // Version 3 squares are all stored; the packed grid of later versions is changed only where
  // an index is merged or bad.
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x) {
      const int32_t t = textureIndex[z * landRange + x];
      if (t < 0 || t >= textureCount) {
        ReportLog("Bad land texture on %d,%d", x, z);
        squareTextures.Set(x, z, 0);
      } else if (v3 || merge[t] != t) {
        squareTextures.Set(x, z, uint16_t(merge[t]));
      }
    }
  outsideMaterial = MakeOutsideMaterial(worldClass, GetSquareMaterial(0, 0), enableTerrainSynth);

  // 12. Model names.
  at = in.TellG();
  {
    const int32_t count = reader.ReadInt();
    if (count < 0 || int64_t(count) > reader.Left()) {
      reader.Damage("model count %d", count);
      return;
    }
    in.SeekG(at);
    objectIndex->TransferModelNames(stream);
    if (stream.GetError() != LSOK || in.eof()) {
      // The name that ended with the data: scanned again from the table's first name.
      int32_t nameAt = at + 4;
      in.SeekG(nameAt);
      in.ClearFlags();
      for (int32_t i = 0; i < count; ++i) {
        int c = 0;
        while ((c = in.Get()) > 0) {
        }
        if (c < 0)
          break;
        nameAt = in.TellG();
      }
      stream.SetError(LSUnsupportedFormat);
      reader.Check(nameAt, WorldReader::Section::Strings);
      return;
    }
  }
  const int32_t modelCount = objectIndex->modelNames.Size();

  AutoArray<PlacementRecord> placementRecords;
  bool negativeObjectEnd = false;

  if (!v3) {
    // 13. Placements.
    at = in.TellG();
    const int32_t count = reader.ReadInt();
    if (count < 0 || int64_t(count) * 18 > reader.Left()) {
      reader.Damage("placement count %d", count);
      return;
    }
    placementRecords.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
      PlacementRecord &record = placementRecords[i];
      stream.Transfer(record.className);
      stream.Transfer(record.model);
      record.position.x = reader.ReadFloat();
      record.position.y = reader.ReadFloat();
      record.position.z = reader.ReadFloat();
      record.id = reader.ReadInt();
      if (stream.GetError() != LSOK || in.eof())
        break;
    }
    if (!reader.Check(at, WorldReader::Section::Strings))
      return;

    // 14. The cell indexes, cell flags, the skipped vertex block, the road block.
    at = in.TellG();
    objectIndex->offsets.SerializeBin(stream);
    if (!reader.Check(at, WorldReader::Section::Grid))
      return;
    objectIndex->end = reader.ReadInt();
    mapObjectIndex = new MapObjectRectIndex;
    mapObjectIndex->Resize(landRange, landRange);
    at = in.TellG();
    mapObjectIndex->offsets.SerializeBin(stream);
    if (!reader.Check(at, WorldReader::Section::Grid))
      return;
    const int32_t objectBlock = objectIndex->end;
    negativeObjectEnd = objectBlock < 0;
    mapObjectIndex->end = reader.ReadInt();
    const int32_t mapBlock = mapObjectIndex->end;
    at = in.TellG();
    AutoArray<uint8_t> cellFlags;
    cellFlags.Resize(land);
    stream.TransferBinary(cellFlags.Data(), land, true);
    if (!reader.Check(at))
      return;
    at = in.TellG();
    vertexBlockFilePos = at;
    stream.SkipData(terrain, true);
    if (!reader.Check(at))
      return;
    const int32_t highest = reader.ReadInt();
    lastObjectID = highest;
    initialObjectID = highest;
    const int32_t roadSize = reader.ReadInt();
    if (!reader.Check(at))
      return;
    const int64_t p = in.TellG();
    // A negative block size is a negative end, which releases its index below.
    const int64_t objectBytes = objectBlock > 0 ? objectBlock : 0;
    const int64_t mapBytes = mapBlock > 0 ? mapBlock : 0;
    if (roadSize < 0 || p + int64_t(roadSize) + objectBytes + mapBytes > reader.fileSize) {
      reader.Damage("block sizes do not fit the file");
      return;
    }
    // Offsets in tree order: 0 <= offset <= next <= end <= the block's size.
    auto checkIndex = [&](ObjectRectIndex &index, int32_t blockSize) {
      if (index.end < 0)
        return true;
      if (index.end > blockSize)
        return false;
      // A grid that fills its tree: the leaves in storage order are the cells in tree order.
      if (index.offsets.RangeX() == landRange && index.offsets.RangeZ() == landRange) {
        int32_t previous = 0;
        return OffsetsAscend(index.offsets.Core().Root(), index.offsets.Core().InlineSlot(),
                             previous, index.end);
      }
      int32_t x = 0, z = 0;
      int32_t previous = 0;
      int32_t cells = 0;
      while (x < landRange && z < landRange && cells < land) {
        const int32_t offset = index.offsets.Get(x, z);
        if (offset < previous || offset > index.end)
          return false;
        previous = offset;
        index.offsets.NextCell(x, z);
        ++cells;
      }
      return true;
    };
    if (!checkIndex(*objectIndex, objectBlock)) {
      reader.Damage("object index");
      return;
    }
    if (!checkIndex(*mapObjectIndex, mapBlock)) {
      reader.Damage("map-object index");
      return;
    }
    const int32_t base = int32_t(p) + roadSize;
    objectIndex->offsets.OffsetValues(base);
    objectIndex->end += base;
    const int32_t mapBase = objectIndex->end;
    mapObjectIndex->offsets.OffsetValues(mapBase);
    mapObjectIndex->end += mapBase;
    if (mapBlock < 0)
      mapObjectIndex = nullptr;

    // The road network reads the road block: until it exists the block is passed by its size.
    delete roadNet;
    roadNet = nullptr;
    in.SeekG(int32_t(p) + roadSize);

    // Cells holding simulated entities are loaded and keep a hold for the whole world (row by
    // row: each cell is taken on its own).
    if (objectBlock >= 0) {
      for (int32_t z = 0; z < landRange; ++z)
        for (int32_t x = 0; x < landRange; ++x)
          if ((cellFlags[z * landRange + x] & 3) != 0 && CellHasEntityObject(x, z))
            LoadFlaggedCell(x, z);
    }
    objectsFromFile = true;
  } else {
    // 15. Version 3: the objects are in the file itself.
    int32_t highest = -1;
    int32_t badModels = 0;
    for (;;) {
      at = in.TellG();
      const int32_t id = reader.ReadInt();
      if (in.eof() || id < 0)
        break;
      const int32_t model = reader.ReadInt();
      float frame[12];
      stream.TransferBinary(frame, int32_t(sizeof(frame)), false);
      if (in.eof()) {
        reader.Damage("data cut at offset %d", at);
        return;
      }
      if (model < 0 || model >= modelCount) {
        ++badModels;
        continue;
      }
      highest = id > highest ? id : highest;
      AddMapObject(id, objectIndex->modelNames[model].Data(), FrameFromFloats(frame), false);
    }
    if (badModels > 0)
      ReportLog("World file %s: %d object records with a bad model index skipped", worldName.Data(),
                badModels);
    lastObjectID = highest;
    initialObjectID = highest;
    ResolveDuplicateIds();
    objectIndex = nullptr;
  }

  // 16. An index whose end the file gives negative serves no cell.
  if (objectIndex.NotNull() && (objectIndex->end < 0 || negativeObjectEnd))
    objectIndex = nullptr;

  // 18. Placements of the types that are not simulated all the time.
  placements.Clear();
  VehicleTypeBank &bank = GetVehicleTypeBank();
  for (const PlacementRecord &record : placementRecords) {
    const Ref<EntityType> type = bank.FindOrCreate(record.className.Data());
    if (type.IsNull())
      continue;
    (void)record;
  }

  // 19. Derived data.
  UpdateHeightSummary(false);
  RebuildOutsideTerrain();
  if (vertexBytesFile.Size() == terrain && terrain > 0) {
    vertexBytes.Dim(terrainRange, terrainRange);
    std::memcpy(vertexBytes.Data(), vertexBytesFile.Data(), size_t(terrain));
  }
  UpdateTerrainSettings(true);
}

void Landscape::SetWorldTexture(int32_t index, const char *name) {
  if (index != 0) {
    SetTexture(index, name);
    return;
  }
  // Made in a scratch entry past the table, then moved to entry 0.
  const int32_t size = materials.Size() > 0 ? materials.Size() : 1;
  materials.Resize(size);
  SetTexture(size, name);
  if (materials.Size() > size) {
    materials[0] = materials[size];
    materials.Resize(size);
  }
}
