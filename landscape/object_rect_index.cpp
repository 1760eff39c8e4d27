#include "landscape/object_rect_index.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/free_on_demand.h"
#include "engine/objects/entity_type.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape_bank.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/landscape.h"
#include "landscape/vehicle_type_bank.h"

namespace {

LandscapeWaitHook WaitHook = nullptr;

// How long the scan of a square waits for the file server before it reads through the stream.
constexpr int64_t RangeWaitMicroseconds = 30 * 1000000LL;

bool EqualsIgnoringCase(const char *a, const char *b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == 0 && *b == 0;
}

// A little-endian int32 from the stream (0xFF bytes past the end give -1, with the end flag).
int32_t ReadInt32(QIStream &in) {
  uint8_t bytes[4];
  in.Read(bytes, 4);
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

} // namespace

LandscapeWaitHook SetLandscapeWaitHook(LandscapeWaitHook hook) {
  const LandscapeWaitHook previous = WaitHook;
  WaitHook = hook;
  return previous;
}

ObjectRectIndex::ObjectRectIndex() : offsets(1, 1, -1) {}

ObjectRectIndex::~ObjectRectIndex() = default;

void ObjectRectIndex::Resize(int32_t x, int32_t z) {
  offsets.Init(x, z, -1);
  end = -1;
  modelNames.Clear();
}

void ObjectRectIndex::GetRange(int32_t x, int32_t z, int32_t &start, int32_t &stop) const {
  int32_t next = 0;
  if (offsets.GetWithNext(x, z, start, next))
    stop = next;
  else
    stop = end;
}

bool ObjectRectIndex::IsRangeEmpty(int32_t x, int32_t z) const {
  int32_t start = 0, stop = 0;
  GetRange(x, z, start, stop);
  return start >= stop;
}

void ObjectRectIndex::TransferModelNames(SerializeBinStream &stream) {
  if (stream.IsLoading()) {
    const int32_t count = stream.LoadInt();
    // Every name takes at least its terminating byte.
    if (count < 0 || !stream.CanHold(count, false)) {
      stream.SetError(LSUnsupportedFormat);
      return;
    }
    modelNames.Clear();
    modelNames.Realloc(count);
    modelNames.Resize(count);
    for (int32_t i = 0; i < count; ++i)
      stream.Transfer(modelNames[i]);
  } else {
    int32_t count = modelNames.Size();
    stream.TransferValue(count);
    for (int32_t i = 0; i < count; ++i)
      stream.Transfer(modelNames[i]);
  }
  if (modelNames.Size() == 0)
    return;
  tm local{};
  LocalTimeNow(local);
  if (local.tm_mon != 11 || (local.tm_mday != 24 && local.tm_mday != 25))
    return;
  for (int32_t i = 0; i < modelNames.Size(); ++i) {
    if (EqualsIgnoringCase(modelNames[i], "data3d\\str_smrcicicek.p3d"))
      modelNames[i] = "data3d\\pa_sx.p3d";
  }
}

void Landscape::InitObjectRectIndex() {
  Ref<ObjectRectIndex> index = new ObjectRectIndex();
  objectIndex = nullptr;
  index->Resize(landRange, landRange);
  objectIndex = index;
}

bool Landscape::IsMapCellEmpty(int32_t x, int32_t z) const {
  if (mapObjectIndex != nullptr)
    return mapObjectIndex->IsRangeEmpty(x, z);
  const MapObjectListFull *list = mapObjectGrid.Get(x, z);
  return list == nullptr || list->objects.Size() == 0;
}

bool Landscape::CellHasEntityObject(int32_t x, int32_t z) {
  if (objectIndex == nullptr || worldFile == nullptr)
    return false;
  int32_t start = 0, stop = 0;
  objectIndex->GetRange(x, z, start, stop);
  if (start >= stop)
    return false;
  // An unset offset (-1) before a set one reads from the file's start.
  start = std::max(start, 0);
  QIFStreamB &in = *worldFile;
  in.SeekG(start);
  // The range's bytes from the file server; after the wait the stream reads through (it waits
  // for the file server itself).
  const int64_t waitStart = MonotonicMicroseconds();
  while (!in.PreloadBuffer(nullptr, nullptr, 1, start, stop - start)) {
    if (MonotonicMicroseconds() - waitStart >= RangeWaitMicroseconds)
      break;
    RefreshShapeBankProgress();
    FreeOnDemandFrame();
    if (WaitHook != nullptr)
      WaitHook(100);
    else
      SleepMs(0);
  }
  VehicleTypeBank &bank = GetVehicleTypeBank();
  while (in.TellG() < stop && !in.fail() && !in.eof()) {
    const int32_t id = ReadInt32(in);
    if (id < 0)
      break;
    const int32_t model = ReadInt32(in);
    uint8_t frame[48];
    in.Read(frame, int(sizeof(frame)));
    uint32_t flags = 2;
    if (fileVersion >= 14)
      flags = static_cast<uint32_t>(ReadInt32(in));
    if (in.fail())
      break;
    // A record naming no model of the table is left out.
    if (model < 0 || model >= objectIndex->modelNames.Size())
      continue;
    const char *name = objectIndex->modelNames[model];
    if (bank.IsPlainModel(name, flags))
      continue;
    const Ref<EntityType> type = bank.FindByModel(name, flags);
    if (type != nullptr && type->IsSimulationRequired())
      return true;
  }
  return false;
}

bool MapObjectRect::CheckLocked(int32_t n) const {
  if (landscape == nullptr)
    return true;
  for (int32_t x = x0; x < x1; ++x) {
    for (int32_t z = z0; z < z1; ++z) {
      const MapObjectListFull *list = landscape->mapObjectGrid.Get(x, z);
      if (list != nullptr) {
        if (list->_lockCount < n + 1) {
          ReportLog("%d,%d: ref count below %d", x, z, n + 1);
          return false;
        }
      } else if (!landscape->IsMapCellEmpty(x, z)) {
        ReportLog("%d,%d: list was not loaded", x, z);
        return false;
      }
    }
  }
  return true;
}
