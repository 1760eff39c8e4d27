#include "engine/shape/shape_load_source.h"

#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

// Priority of level and geometry requests.
constexpr int32_t LevelPriority = 10;

} // namespace

QFBankPointerToBuffer::QFBankPointerToBuffer(IFileBuffer *file, const RefString &name,
                                             uint32_t start, uint32_t size)
    : _file(file), _name(name), _start(start), _size(size) {
  const uint32_t total = file ? uint32_t(file->GetSize()) : 0;
  if (_start > total)
    _start = total;
  if (_size > total - _start)
    _size = total - _start;
}

QFBankPointerToBuffer::~QFBankPointerToBuffer() = default;

Ref<IFileBuffer> QFBankPointerToBuffer::OpenBuffer() {
  if (_file.IsNull())
    return nullptr;
  return SubFileBuffer(_file, int32_t(_start), int32_t(_size));
}

Ref<QFBankPointer> QFBankPointerToBuffer::SubRange(uint32_t start, uint32_t size) const {
  const uint32_t s = start < _size ? start : _size;
  const uint32_t n = size < _size - s ? size : _size - s;
  return new QFBankPointerToBuffer(_file, _name, _start + s, n);
}

bool QFBankPointerToBuffer::IsAvailable(int32_t priority) const {
  if (_file.IsNull())
    return true;
  QIStreamDataSource in;
  in.AttachSource(_file, int32_t(_start), int32_t(_size));
  return in.PreloadBuffer(nullptr, nullptr, priority, 0, int32_t(_size));
}

bool IsRangeAvailable(QFBankPointer *range, int32_t priority) {
  if (range == nullptr)
    return true;
  Ref<IFileBuffer> buffer = range->OpenBuffer();
  if (buffer.IsNull())
    return true;
  QIStreamDataSource in;
  in.AttachSource(buffer);
  return in.PreloadBuffer(nullptr, nullptr, priority, 0, buffer->GetSize());
}

ShapeLoadSourceQFStreamB::ShapeLoadSourceQFStreamB(QFBankPointer *vertices, QFBankPointer *faces,
                                                   LODShape *model, int32_t version, bool useLZO)
    : _vertices(vertices), _faces(faces), _model(model), _version(version), _useLZO(useLZO) {}

ShapeLoadSourceQFStreamB::~ShapeLoadSourceQFStreamB() = default;

RefString ShapeLoadSourceQFStreamB::GetName() const {
  return _vertices.NotNull() ? _vertices->GetName() : RefString("<null>");
}

bool ShapeLoadSourceQFStreamB::Request(Shape *level) {
  bool available = true;
  if (level->GetData() != nullptr)
    ReportLog("Geometry already loaded");
  else
    available = IsRangeAvailable(_vertices, LevelPriority);
  if (available)
    available = IsRangeAvailable(_faces, LevelPriority);
  return available;
}

void ShapeLoadSourceQFStreamB::Load(Shape *level) {
  bool ok = true;
  if (level->GetData() == nullptr && level->NVertex() > 0 && _vertices.NotNull()) {
    Ref<IFileBuffer> buffer = _vertices->OpenBuffer();
    QIStreamDataSource in;
    in.AttachSource(buffer);
    SerializeBinStream f(&in);
    f.SetVersion(_version);
    f.SetUseLZO(_useLZO);
    ok = level->LoadVertexBlock(f, _model) && f.GetError() == LSOK && !in.eof();
  }
  if (ok && level->Faces().Data() == nullptr && _faces.NotNull()) {
    Ref<IFileBuffer> buffer = _faces->OpenBuffer();
    QIStreamDataSource in;
    in.AttachSource(buffer);
    SerializeBinStream f(&in);
    f.SetVersion(_version);
    f.SetUseLZO(_useLZO);
    ok = level->LoadFaceBlock(f) && f.GetError() == LSOK && !in.eof();
  }
  if (!ok)
    level->MakeEmptyLevel();
}

// Level geometry on demand.

IShapeLoadSource *Shape::GetGeometrySource() const {
  return static_cast<IShapeLoadSource *>(_geometrySource.GetRef());
}

void Shape::SetGeometrySource(QFBankPointer *vertexSource, QFBankPointer *faceSource,
                              LODShape *model, int32_t version, bool useLZO) {
  if (NVertex() == 0) {
    DropGeometrySource();
    return;
  }
  _geometrySource = new ShapeLoadSourceQFStreamB(vertexSource, faceSource, model, version, useLZO);
}

bool Shape::RequestGeometry() {
  IShapeLoadSource *source = GetGeometrySource();
  if (source == nullptr) {
    ReportLog("Cannot request geometry - no source (%d vertices, %d loaded)", NVertex(), NVertex());
    ReportLog("Cannot request geometry");
    return true;
  }
  return source->Request(this);
}

void Shape::LoadGeometry(ShapeRef *ref) {
  IShapeLoadSource *source = GetGeometrySource();
  if (source == nullptr)
    return;
  Ref<RefCount> hold = _geometrySource;
  source->Load(this);
  if (_geometryFailed && ref == nullptr)
    WarningMessage("Bad file format in p3d file '%s'.", source->GetName().Data());
  if (ref != nullptr) {
    _geometryLockCount++;
    ref->OnGeometryLoaded(this);
    _geometryLockCount--;
  }
}

void Shape::LoadGeometryNow(ShapeRef *ref) {
  if (GetGeometrySource() == nullptr)
    return;
  LoadGeometry(ref);
  DropGeometrySource();
}

bool Shape::LockGeometry() {
  if (GetGeometrySource() == nullptr || (GEngine != nullptr && GEngine->ShapesAlwaysResident()))
    return false;
  return _geometryLockCount++ == 0;
}

bool Shape::UnlockGeometry() {
  if (GetGeometrySource() == nullptr || (GEngine != nullptr && GEngine->ShapesAlwaysResident()))
    return false;
  // An unbalanced give-back changes nothing.
  if (_geometryLockCount <= 0)
    return false;
  return --_geometryLockCount == 0;
}

bool Shape::IsGeometryResident() const {
  return GetGeometrySource() == nullptr ||
         (GEngine != nullptr && GEngine->ShapesAlwaysResident()) || _geometryLockCount > 0;
}

void Shape::DropGeometrySource() {
  _geometrySource = nullptr;
  _geometryLockCount = 0;
}

void Shape::ReleaseGeometry() {
  if (GetGeometrySource() == nullptr)
    return;
  const int32_t n = NVertex();
  ReleaseData();
  // The count stays: the level still has its vertices, only not in memory.
  KeepVertexCount(n);
  FaceArray sectionsOnly;
  sectionsOnly.SetSections(Faces());
  Faces() = sectionsOnly;
}

RefString Shape::GetGeometrySourceName() const {
  IShapeLoadSource *source = GetGeometrySource();
  return source ? source->GetName() : RefString("???");
}

void Shape::MakeEmptyLevel() {
  _geometryFailed = true;
  DropGeometrySource();
  ReleaseData();
  Faces() = FaceArray();
  NamedSelections().Clear();
  Proxies().Clear();
  PointToVertex().Clear();
  VertexToPoint().Clear();
}
