// The cells' object records read on demand from the open world file: the byte range of a cell
// is asked of the file server and its models preloaded before anything is made; a cell's list
// is then filled from its records. The time spent is charged to the frame budget's loading
// category.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/param_entry.h"
#include "config/param_file.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"
#include "files/banks/bank_pointer.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/preload_state.h"
#include "landscape/vehicle_type_bank.h"
#include "settings/global_config.h"

namespace {

// The frame budget's category of level loading.
constexpr int32_t LoadingCategory = 3;
// How long the loader waits for a flagged cell before it reads the cell directly.
constexpr int64_t FlaggedCellWaitMicroseconds = 30 * 1000000LL;

int32_t ReadInt32(QIStream &in) {
  uint8_t bytes[4];
  in.Read(bytes, 4);
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

struct ObjectRecord {
  int32_t id = 0;
  int32_t model = 0;
  float frame[12] = {};
  uint32_t flags = 2;
};

// One record; false at the end of the data or a stream failure.
bool ReadRecord(QIStream &in, int32_t version, ObjectRecord &record) {
  record.id = ReadInt32(in);
  record.model = ReadInt32(in);
  in.Read(record.frame, int(sizeof(record.frame)));
  record.flags = version >= 14 ? uint32_t(ReadInt32(in)) : 2u;
  return !in.fail() && !in.eof();
}

// Positions the world file at start: inside the current buffer the read position moves there,
// otherwise the stream restarts at start.
void PositionAt(QIStream &in, int32_t start) {
  in.SeekG(start);
  in.ClearFlags();
}

struct ModelUse {
  const char *name;
  uint32_t flags;
};

} // namespace

bool Landscape::PreloadObjectRecords(int32_t priority, int32_t x, int32_t z, int32_t start,
                                     int32_t end) {
  (void)x, (void)z;
  if (objectIndex.IsNull() || worldFile == nullptr || start >= end)
    return false;
  TimeBudgetScope scope(LoadingCategory);
  QIFStreamB &in = *worldFile;
  PositionAt(in, start);
  if (!in.PreloadBuffer(nullptr, nullptr, priority, start, end - start))
    return false;
  AutoArray<ModelUse> uses;
  const AutoArray<RefString> &names = objectIndex->modelNames;
  ObjectRecord record;
  while (in.TellG() < end) {
    if (!ReadRecord(in, fileVersion, record) || record.id < 0)
      break;
    if (record.model < 0 || record.model >= names.Size())
      continue;
    const char *name = names[record.model].Data();
    if (name[0] != 0)
      uses.Add(ModelUse{name, record.flags});
  }
  std::sort(uses.begin(), uses.end(), [](const ModelUse &a, const ModelUse &b) {
    const int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.flags < b.flags;
  });
  VehicleTypeBank &bank = GetVehicleTypeBank();
  ParamEntryRef vehicles = GlobalConfig().FindEntry("CfgVehicles");
  bool ready = true;
  for (int32_t i = 0; i < uses.Size(); ++i) {
    if (i > 0 && std::strcmp(uses[i].name, uses[i - 1].name) == 0)
      continue;
    const ModelUse &use = uses[i];
    if (bank.IsPlainModel(use.name, use.flags))
      continue;
    const RefString className = ClassNameFromModel(use.name);
    if (vehicles.IsNull() || vehicles->FindEntry(className.Data()).IsNull()) {
      ready = false;
      continue;
    }
    const Ref<EntityType> type = bank.FindByModel(use.name, use.flags);
    // An entity type's model comes from the shape bank like any other.
    (void)type;
    Ref<LODShapeWithShadow> shape;
    if (!GetShapeBank()->Preload(priority, use.name, use.flags, shape))
      ready = false;
  }
  return ready;
}

void Landscape::ReadObjectRecords(ObjectListFull &list, int32_t start, int32_t end) {
  if (objectIndex.IsNull() || worldFile == nullptr)
    return;
  TimeBudgetScope scope(LoadingCategory);
  QIFStreamB &in = *worldFile;
  PositionAt(in, start);
  const int32_t x = list._x, z = list._z;
  const AutoArray<RefString> &names = objectIndex->modelNames;
  int32_t badModels = 0;
  ObjectRecord record;
  while (in.TellG() < end) {
    if (!ReadRecord(in, fileVersion, record))
      break;
    if (record.id < 0) {
      // The writers never put an end marker into a cell; the cell's reading stops there, like
      // the scans of the same records.
      DebugLog("Terminator (%d) reached on (%d,%d)", record.id, x, z);
      break;
    }
    if (record.model < 0 || record.model >= names.Size()) {
      ++badModels;
      continue;
    }
    const float *f = record.frame;
    const Matrix3 orientation(Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]),
                              Vector3(f[6], f[7], f[8]));
    const Matrix4P frame(orientation, Vector3(f[9], f[10], f[11]));
    Ref<Object> object =
        CreateMapObject(record.id, names[record.model].Data(), record.flags, frame, x, z, true);
    if (object.IsNull())
      continue;
    // Heights are stored over the base terrain grid: re-seated on the terrain in use.
    const LODShapeWithShadow *shape = object->GetShape();
    const Vector3 centre = shape != nullptr ? shape->BoundingCenter() : Vector3(0, 0, 0);
    const Vector3 position = object->GetTransform().Position();
    const Vector3 base = position - object->GetTransform().Rotate(centre);
    const float lift = SurfaceHeight(base.x, base.z) - SurfaceHeightOnBaseGrid(base.x, base.z);
    if (lift != 0)
      object->SetPosition(Vector3(position.x, position.y + lift, position.z));
  }
  if (badModels > 0)
    ReportLog("World file %s: %d object records with a bad model index skipped in cell %d,%d",
              worldName.Data(), badModels, x, z);
  list._objects.Realloc(list._objects.Size());
  list.UpdateBounds();
}

int32_t Landscape::RequestObjectList(int32_t priority, int32_t x, int32_t z) {
  if (objectIndex.IsNull())
    return 1;
  int32_t start = 0, end = 0;
  objectIndex->GetRange(x, z, start, end);
  if (start >= end)
    return 1;
  const ObjectListFull *list = objectGrid.Get(x, z);
  if (list != nullptr && list->_lockCount > 0)
    return 1;
  if (GlobalTimeBudget().Available(LoadingCategory) <= 0)
    return 0;
  if (!PreloadObjectRecords(priority, x, z, start, end))
    return 0;
  ObjectListHandle handle = UseObjectList(x, z, 0);
  handle.Release();
  return 2;
}

void Landscape::KeepObjectList(int32_t x, int32_t z) {
  if (objectIndex.IsNull())
    return;
  ObjectListHandle handle = UseObjectList(x, z, 0);
  ObjectListFull *list = handle.GetList();
  if (list != nullptr && list->CountStaticIds() > 0)
    LockObjectList(*list);
  handle.Release();
}

void Landscape::LoadFlaggedCell(int32_t x, int32_t z) {
  const int64_t waitStart = MonotonicMicroseconds();
  while (RequestObjectList(1, x, z) == 0) {
    if (MonotonicMicroseconds() - waitStart >= FlaggedCellWaitMicroseconds) {
      ReportLog("World file %s: cell %d,%d not ready after 30 s", worldName.Data(), x, z);
      break;
    }
    GlobalTimeBudget().Reset(0.1f);
    SleepMs(1);
  }
  ObjectListHandle handle = UseObjectList(x, z, 0);
  ObjectListFull *list = handle.GetList();
  // The cell's records name a model of a simulated entity type (the caller's scan of the same
  // records through the type bank): the list keeps a hold for the whole world.
  if (list != nullptr)
    LockObjectList(*list);
  handle.Release();
}

bool Landscape::PreloadCell(int32_t x, int32_t z, PreloadContext &context, bool withTextures) {
  (void)withTextures;
  const bool outside = ((x | z) & ~landRangeMask) != 0;
  // 1-2. The cell's centre and the distance used for detail.
  const Vector3 centre =
      PointAboveSurface((float(x) + 0.5f) * landGrid, 0, (float(z) + 0.5f) * landGrid);
  const Vector3 offset = centre - context.position;
  const float distance =
      std::max(0.0f, std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) -
                         0.75f * landGrid);
  if (distance < context.radius) {
    const float detail = distance * context.distanceScale + context.distanceOffset;
    const float detail2 = detail * detail;
    const int32_t shift = terrainRangeLog - landRangeLog;
    const int32_t i0 = x << shift, j0 = z << shift, i1 = (x + 1) << shift, j1 = (z + 1) << shift;
    const float lowest = std::min(std::min(VertexHeight(i0, j0), VertexHeight(i1, j0)),
                                  std::min(VertexHeight(i0, j1), VertexHeight(i1, j1)));
    if (lowest < 0 && !PreloadSea(detail2, landGrid * landGrid))
      context.allReady = false;
    // The square's material is made with the world; its textures load with the terrain
    // drawing, which the server does not do.
    if (outside)
      return true;
  }
  // 3. The cell's objects.
  if (outside)
    return true;
  const int32_t answer = RequestObjectList(5000, x, z);
  if (answer == 1)
    return true;
  // 4-5.
  ++context.cellsWithWork;
  if (PreloadTimeIsUp(context.stamp, context.timeLimit)) {
    context.allReady = false;
    return false;
  }
  if (answer == 2)
    return true;
  context.allReady = false;
  --context.notReadyAllowance;
  return context.notReadyAllowance > 0;
}
