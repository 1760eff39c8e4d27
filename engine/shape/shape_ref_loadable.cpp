#include "engine/shape/shape_ref_loadable.h"

#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_source.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t LevelPriority = 10;

} // namespace

ShapeRefLoadable::ShapeRefLoadable(SerializeBinStream &f, QFBankPointer *source, LODShape *model,
                                   int32_t level, int32_t version, bool useLZO)
    : _source(source), _version(version), _useLZO(useLZO), _model(model), _level(level) {
  f.TransferValue(_faceCount);
  f.TransferValue(_color);
  f.TransferValue(_special);
  f.TransferValue(_orHints);
  if (version >= 39) {
    uint8_t bones = 0;
    f.TransferValue(bones);
    _hasBoneList = bones != 0;
  } else {
    _hasBoneList = model->BinarizedSkeleton() != nullptr;
  }
  if (version >= 51) {
    f.TransferValue(_vertexCount);
    f.TransferValue(_area);
    _countsExact = true;
  } else {
    _vertexCount = 2 * (_faceCount > 0 && _faceCount < (1 << 29) ? _faceCount : 0);
    const Vector3 size = model->Max() - model->Min();
    const float s = (size.x + size.y + size.z) / 6.0f;
    _area = s * s;
    _countsExact = false;
  }
  if (_faceCount < 0 || _vertexCount < 0 || _vertexCount > 2 * VertexTable::MaxVertices)
    f.SetError(LSUnsupportedFormat);
}

ShapeRefLoadable::~ShapeRefLoadable() = default;

void ShapeRefLoadable::WriteHeader(SerializeBinStream &f, Shape &level) {
  int32_t faces = level.NFaces();
  uint32_t color = level.GetColor();
  uint32_t special = level.GetSpecialFlags();
  int32_t orHints = level.OrHints();
  uint8_t bones = level.UsedBones().Size() > 0 ? 1 : 0;
  int32_t vertices = level.NVertex();
  float area = level.TotalArea();
  f.TransferValue(faces);
  f.TransferValue(color);
  f.TransferValue(special);
  f.TransferValue(orHints);
  f.TransferValue(bones);
  f.TransferValue(vertices);
  f.TransferValue(area);
}

void ShapeRefLoadable::Load() {
  if (GetShape() != nullptr)
    return;
  Ref<Shape> shape = new Shape;
  Ref<IFileBuffer> buffer = _source.NotNull() ? _source->OpenBuffer() : nullptr;
  QIStreamDataSource in;
  in.AttachSource(buffer);
  SerializeBinStream f(&in);
  f.SetVersion(_version);
  f.SetUseLZO(_useLZO);
  int32_t faceStart = 0, faceEnd = 0, vertexStart = 0, vertexEnd = 0;
  const bool ok =
      shape->SerializeBinarized(f, _model, false, faceStart, faceEnd, vertexStart, vertexEnd) &&
      f.GetError() == LSOK && !in.eof() && !in.fail();
  if (!ok) {
    // Callers see an empty level, never a part of one.
    if (!_reported)
      WarningMessage("Bad file format in p3d file '%s'.", _model->GetName().Data());
    _reported = true;
    shape = new Shape;
  } else {
    shape->SetGeometrySource(
        _source->SubRange(uint32_t(vertexStart), uint32_t(vertexEnd - vertexStart)),
        _source->SubRange(uint32_t(faceStart), uint32_t(faceEnd - faceStart)), _model, _version,
        _useLZO);
  }
  SetShape(shape);
  AddLockCount(1);
  Ref<LODShape> hold(_model->RefCounter() > 0 ? _model : nullptr);
  if ((_model->modelFlags & 1) != 0)
    shape->Reverse();
  if (_version <= 51)
    _model->CalculateVisualBox();
  const Vector3 shift = _model->BoundingCenter() - _model->LoadBoundingCenter();
  if (shift.SquareSize() > 0) {
    shape->SetBounds(shape->Min() - shift, shape->Max() - shift);
    shape->SetBoundingSphere(shape->BoundingCenter() - shift, shape->BoundingRadius());
    for (int32_t i = 0; i < shape->NProxies(); i++) {
      ProxyObject *proxy = shape->GetProxy(i);
      Matrix4P transform = proxy->transform;
      transform.SetPosition(transform.Position() - shift);
      proxy->SetTransform(transform);
    }
  }
  _model->OnLevelLoaded(_level);
  AddLockCount(-1);
  hold = nullptr;
  if (_version <= 38)
    _hasBoneList = shape->UsedBones().Size() > 0;
}

void ShapeRefLoadable::Unload() {
  AddLockCount(1);
  Ref<LODShape> hold(_model->RefCounter() > 0 ? _model : nullptr);
  const AutoArray<LODShapeLoadHandler *> &handlers = _model->LoadHandlers();
  for (int32_t i = 0; i < handlers.Size(); i++)
    handlers[i]->LevelUnloaded(_model, _level);
  hold = nullptr;
  AddLockCount(-1);
  SetShape(nullptr);
}

bool ShapeRefLoadable::Request(bool loadNow) {
  if (!IsRangeAvailable(_source, LevelPriority))
    return false;
  bool ready = true;
  const AutoArray<LODShapeLoadHandler *> &handlers = _model->LoadHandlers();
  if (handlers.Size() > 0) {
    Ref<IFileBuffer> buffer = _source.NotNull() ? _source->OpenBuffer() : nullptr;
    QIStreamDataSource in;
    in.AttachSource(buffer);
    SerializeBinStream f(&in);
    f.SetVersion(_version);
    f.SetUseLZO(_useLZO);
    AutoArray<Ref<ProxyObject>> proxies;
    Shape::ReadBinarizedProxies(f, proxies);
    for (int32_t i = 0; i < handlers.Size(); i++)
      if (!handlers[i]->ProxiesReady(_model, _level, proxies.Data(), proxies.Size(), true))
        ready = false;
  }
  if (!ready)
    return false;
  if (loadNow && LockCount() == 0) {
    OnFirstLock();
    OnLastUnlock();
  }
  return true;
}

void ShapeRefLoadable::OnGeometryLoaded(Shape *shape) {
  if (shape != nullptr && shape->GeometryFailed()) {
    if (!_reported)
      WarningMessage("Bad file format in p3d file '%s'.", _model->GetName().Data());
    _reported = true;
    return;
  }
  if (_version >= 51 || shape == nullptr)
    return;
  if (_countsExact) {
    shape->SetTotalArea(_area);
    return;
  }
  shape->CalculateTotalArea();
  _vertexCount = shape->NVertex();
  _area = shape->TotalArea();
  _countsExact = true;
  _model->CalculateLevelAreaRatio();
}

double ShapeRefLoadable::GetMemoryUsed() const {
  const Shape *shape = GetShape();
  return shape ? shape->MemoryEstimate(false) : 0.0;
}
