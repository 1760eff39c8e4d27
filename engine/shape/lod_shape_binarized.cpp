// The binarized model file ("ODOL", versions 28 to 52): the model-wide block, the level
// directory, the headers of streamed levels and the bodies of levels loaded at once; the writer
// (version 52); the model constructors and the file dispatch between the binarized and the
// editable reader. A file that fails any check is refused whole and leaves the model without
// levels. Main thread.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/model_animations.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_load_source.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/shape_ref_loadable.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t OdolMagic = 'O' | ('D' << 8) | ('O' << 16) | ('L' << 24);
constexpr int32_t OldestVersion = 28;
constexpr int32_t WrittenVersion = 52;
// Error states of the reader.
constexpr int32_t ErrorNotOdol = 1;
constexpr int32_t ErrorVersion = 3;
constexpr int32_t MaxNameLength = 1023;

void TransferVector(SerializeBinStream &f, Vector3 &v) {
  f.TransferValue(v.x);
  f.TransferValue(v.y);
  f.TransferValue(v.z);
}

void TransferMatrix3(SerializeBinStream &f, Matrix3 &m) {
  float e[9];
  std::memcpy(e, m.Data(), sizeof(e));
  for (float &value : e)
    f.TransferValue(value);
  if (f.IsLoading())
    m = Matrix3(Vector3(e[0], e[1], e[2]), Vector3(e[3], e[4], e[5]), Vector3(e[6], e[7], e[8]));
}

void TransferBool(SerializeBinStream &f, bool &value) {
  uint8_t byte = value ? 1 : 0;
  f.TransferValue(byte);
  value = byte != 0;
}

void TransferText(SerializeBinStream &f, RefString &text) {
  SharedString shared(text);
  f.Transfer(shared);
  if (f.IsLoading())
    text = RefString(shared.Data());
}

bool MatchesAny(float resolution, const float *codes, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (ResolutionMatchesCode(resolution, codes[i]))
      return true;
  return false;
}

// Levels whose point maps are kept when they are not the identity.
constexpr float MapKeepingCodes[] = {ResolutionGeometry,          ResolutionPaths,
                                     ResolutionViewGeometry,      ResolutionFireGeometry,
                                     ResolutionViewCargoGeometry, ResolutionViewPilotGeometry,
                                     ResolutionViewGunnerGeometry};
// Levels a writer marks as loaded at once.
constexpr float AtOnceCodes[] = {ResolutionGeometry,
                                 ResolutionMemory,
                                 ResolutionLandContact,
                                 ResolutionRoadway,
                                 ResolutionPaths,
                                 ResolutionHitPoints,
                                 ResolutionViewGeometry,
                                 ResolutionFireGeometry,
                                 ResolutionViewCargoGeometry,
                                 ResolutionViewPilotGeometry,
                                 ResolutionViewGunnerGeometry,
                                 1.7e16f,
                                 ResolutionWreck};

ShapeLoadLimits GShapeLoadLimits;

bool IsText(const RefString &text, const char *value) {
  return text.Data() != nullptr && std::strcmp(text.Data(), value) == 0;
}

} // namespace

ShapeLoadLimits &GetShapeLoadLimits() { return GShapeLoadLimits; }

// The model's own fields for the reader and writer.
class LODShapeBinarized {
public:
  // Reads the whole file; false (error state set) when it is refused.
  static bool Read(LODShape &m, SerializeBinStream &f, QIStream &in, IFileBuffer *file);
  static void Write(LODShape &m, SerializeBinStream &f);
  static void ModelBlock(LODShape &m, SerializeBinStream &f);
  static void CheckShadowLevel(LODShape &m);
  static void LevelLoaded(LODShape &m, int32_t level);
  static void Clear(LODShape &m);
};

void LODShapeBinarized::Clear(LODShape &m) {
  m.SetAnimations(nullptr);
  m.ReleaseLevels();
  for (int32_t i = 0; i < MaxLevels; i++)
    m.ReleaseLevelRef(i);
  m._nLods = 0;
  m._streamed = false;
  m.FindSpecialLevels();
}

void LODShapeBinarized::ModelBlock(LODShape &m, SerializeBinStream &f) {
  const int32_t version = f.GetVersion();
  const bool loading = f.IsLoading();
  f.TransferValue(m._special);
  f.TransferValue(m._boundingSphere);
  f.TransferValue(m._geometrySphere);
  f.TransferValue(m.modelFlags);
  f.TransferValue(m.andHints);
  f.TransferValue(m.orHints);
  TransferVector(f, m._geometryCenter);
  f.TransferValue(m.color);
  f.TransferValue(m.colorTop);
  f.TransferValue(m.viewDensity);
  TransferVector(f, m._minMax[0]);
  TransferVector(f, m._minMax[1]);
  if (version >= 52) {
    TransferVector(f, m._minMaxVisual[0]);
    TransferVector(f, m._minMaxVisual[1]);
  } else {
    m._minMaxVisual[0] = m._minMax[0];
    m._minMaxVisual[1] = m._minMax[1];
  }
  TransferVector(f, m._boundingCenter);
  if (loading)
    m._loadBoundingCenter = m._boundingCenter;
  TransferVector(f, m._geometryCenter);
  TransferVector(f, m._centerOfMass);
  TransferMatrix3(f, m._inertia);
  TransferBool(f, m.autoCenter);
  TransferBool(f, m.lockAutoCenter);
  TransferBool(f, m.canOcclude);
  TransferBool(f, m.canBeOccluded);
  for (int32_t i = 0; i < 4; i++) {
    if (version >= 42)
      f.TransferValue(m.fileFloats[i]);
    else
      m.fileFloats[i] = 0;
  }
  for (int32_t i = 4; i < 6; i++) {
    if (version >= 43)
      f.TransferValue(m.fileFloats[i]);
    else
      m.fileFloats[i] = 0;
  }
  if (version >= 33)
    TransferBool(f, m.forceNotAlpha);
  if (version >= 37) {
    f.TransferValue(m._sbSource);
    TransferBool(f, m._preferShadowVolume);
    if (loading && (m._sbSource < 0 || m._sbSource > 3))
      m._sbSource = 3;
  }
  if (version >= 48) {
    float offset = m.shadowOffset;
    if (!loading) {
      offset = FLT_MAX;
      m.ShadowOffsetProperty(offset);
    }
    f.TransferValue(offset);
    m.shadowOffset = offset;
  } else {
    m.shadowOffset = FLT_MAX;
  }
  bool software = m._animationKind == 1;
  TransferBool(f, software);
  if (loading) {
    m._animationKind = 0;
    if (software) {
      if ((m.orHints & 0x800) != 0)
        ReportLog("SW keep height animation used for %s", m._name.Data());
      m._animationKind = 1;
    }
  }
  SharedString skeletonName =
      m._skeletonSource.NotNull() ? SharedString(m._skeletonSource->GetName()) : SharedString();
  f.Transfer(skeletonName);
  if (skeletonName.GetLength() > 0) {
    if (loading) {
      if (f.GetError() != LSOK || GetSkeletonSourceBank() == nullptr) {
        f.SetError(LSUnsupportedFormat);
        return;
      }
      SkeletonSource *source = GetSkeletonSourceBank()->FindOrCreateBinary(skeletonName, f);
      if (f.GetError() != LSOK || source == nullptr)
        return;
      m._skeletonSource = source;
      m._skeleton = new Skeleton(skeletonName);
      m._animationKind = 2;
    } else {
      m._skeletonSource->SerializeBin(f);
    }
  }
  int8_t mapType = m.mapType;
  f.TransferValue(mapType);
  if (loading)
    m.mapType = (mapType < 0 || mapType > 35) ? int8_t(22) : mapType;
  if (loading) {
    // The per-point masses are not kept.
    const int32_t count = f.LoadInt();
    if (f.GetError() != LSOK || count < 0 || count > INT32_MAX / 4 || !f.CanHold(count * 4, true)) {
      f.SetError(LSUnsupportedFormat);
      return;
    }
    if (count > 0)
      f.SkipData(count * 4, true);
  } else {
    f.TransferArray(m._massArray);
  }
  f.TransferValue(m._mass);
  f.TransferValue(m._invMass);
  f.TransferValue(m._armor);
  f.TransferValue(m._invArmor);
  if (loading) {
    if (m._mass > 0 && !(m._inertia == Matrix3())) {
      Matrix3 scaled = m._inertia;
      scaled *= m._mass;
      m._invInertia.SetInverseGeneral(scaled);
      m._invInertia *= m._mass;
    } else {
      m._invInertia.SetIdentity();
    }
    m._logArmor = m._armor > 1e-10f ? std::log(m._armor) : 25.0f;
  }
  int8_t *indices[12] = {&m._memory,
                         &m._geometry,
                         &m._geometryFire,
                         &m._geometryView,
                         &m._geometryViewPilot,
                         &m._geometryViewGunner,
                         nullptr,
                         &m._geometryViewCargo,
                         &m._landContact,
                         &m._roadway,
                         &m._paths,
                         &m._hitpoints};
  for (int8_t *index : indices) {
    int8_t value = index ? *index : int8_t(-1);
    f.TransferValue(value);
  }
  int32_t shadow = m._nGraphical;
  f.TransferValue(shadow);
  if (loading)
    m._nGraphical = int8_t(shadow < 0 || shadow > m._nLods ? m._nLods : shadow);
  if (version >= 38)
    TransferBool(f, m.specialShader);
  TransferText(f, m.className);
  TransferText(f, m.damageKind);
  TransferBool(f, m.frequent);
  if (version >= 31) {
    int32_t count = 0;
    if (loading) {
      count = f.LoadInt();
      if (f.GetError() != LSOK || count < 0 || !f.CanHold(count, false)) {
        f.SetError(LSUnsupportedFormat);
        return;
      }
      for (int32_t i = 0; i < count && f.GetError() == LSOK; i++) {
        SharedString dropped;
        f.Transfer(dropped);
      }
    } else {
      f.TransferValue(count);
    }
  }
}

void LODShapeBinarized::CheckShadowLevel(LODShape &m) {
  const int32_t n = m._nLods;
  int32_t s = m._nGraphical;
  if (s >= n)
    return;
  auto faces = [&](int32_t level) { return m._lods[level] ? m._lods[level]->GetFaceCount() : 0; };
  if (m._resolutions[s] >= 900.0f) {
    s = n;
  } else if (faces(s) > 999) {
    int32_t i = s;
    for (; i < n; i++) {
      if (m._resolutions[i] > 900.0f) {
        s = i - 1;
        break;
      }
      if (faces(i) <= 999) {
        s = i;
        break;
      }
    }
  }
  if (s < n && faces(s) > 1999) {
    ReportLog("Too detailed shadow lod in %s (%d:%f : %d) - shadows disabled", m._name.Data(), s,
              double(m._resolutions[s]), faces(s));
    s = n;
  }
  m._nGraphical = int8_t(s);
}

void LODShapeBinarized::LevelLoaded(LODShape &m, int32_t level) {
  ShapeRef *ref = m._lods[level];
  if (ref == nullptr)
    return;
  ref->Lock();
  Shape *shape = ref->GetShape();
  if (shape != nullptr) {
    if (m._skeletonSource.NotNull() && m._skeletonSource->NBones() > 0 &&
        shape->UsedBones().Size() == 0 && shape->BoneSubSkeletons().Size() == 0)
      ReportLog("Obsolete skeletonSource %s for %s", m._skeletonSource->GetName().Data(),
                m._name.Data());
    const float resolution = m._resolutions[level];
    if (IsShadowVolumeRange(resolution) || IsShadowVolumeCode(resolution)) {
      TexMaterial *core = CoreMaterialArray::Get(0);
      for (int32_t i = 0; i < shape->NSections(); i++) {
        shape->GetSection(i).SetMaterial(core);
        shape->GetSection(i).SetTexture(nullptr);
      }
    }
    for (int32_t i = 0; i < m._loadHandlers.Size(); i++)
      m._loadHandlers[i]->LevelLoaded(&m, level);
  }
  ShapeRef *own = shape ? GetPermanentRef(shape) : ref;
  own->Unlock();
}

bool LODShapeBinarized::Read(LODShape &m, SerializeBinStream &f, QIStream &in, IFileBuffer *file) {
  const int32_t magic = f.LoadInt();
  if (magic != OdolMagic) {
    f.SetError(ErrorNotOdol);
    return false;
  }
  const int32_t version = f.LoadInt();
  if (version < OldestVersion || version > WrittenVersion) {
    f.SetVersion(version);
    f.SetError(ErrorVersion);
    return false;
  }
  f.SetVersion(version);
  f.SetUseLZO(version >= 44);
  const int32_t n = f.LoadInt();
  if (f.GetError() != LSOK || n < 1 || n > MaxLevels) {
    f.SetError(LSUnsupportedFormat);
    return false;
  }
  m._nLods = int8_t(n);
  m._streamed = true;
  for (int32_t i = 0; i < n; i++)
    f.TransferValue(m._resolutions[i]);
  ModelBlock(m, f);
  if (f.GetError() != LSOK || in.eof())
    return false;
  m.FindSpecialLevels();
  if (version >= 30) {
    uint8_t animated = 0;
    f.TransferValue(animated);
    if (animated != 0) {
      // The holder block carries no length: without the animation code such a file cannot be
      // passed over, and a damaged block refuses the model.
      ModelAnimations *animations = NewModelAnimations();
      if (animations == nullptr) {
        f.SetError(LSUnsupportedFormat);
        return false;
      }
      animations->SerializeBin(f);
      for (int32_t i = 0; i < n && f.GetError() == LSOK; i++)
        animations->SerializeBinLevel(f, i);
      if (f.GetError() != LSOK || in.eof()) {
        delete animations;
        f.SetError(LSUnsupportedFormat);
        return false;
      }
      m.SetAnimations(animations);
      animations->DropUnbound(&m);
    }
  }
  int32_t starts[MaxLevels], ends[MaxLevels];
  uint8_t atOnce[MaxLevels];
  for (int32_t i = 0; i < n; i++)
    f.TransferValue(starts[i]);
  for (int32_t i = 0; i < n; i++)
    f.TransferValue(ends[i]);
  for (int32_t i = 0; i < n; i++)
    f.TransferValue(atOnce[i]);
  if (f.GetError() != LSOK || in.eof())
    return false;
  const int32_t fileSize = file->GetSize();
  for (int32_t i = 0; i < n; i++)
    if (starts[i] < 0 || starts[i] > ends[i] || ends[i] > fileSize) {
      f.SetError(LSUnsupportedFormat);
      return false;
    }
  int32_t order[MaxLevels];
  for (int32_t i = 0; i < n; i++)
    order[i] = i;
  for (int32_t i = 1; i < n; i++)
    for (int32_t k = i; k > 0 && starts[order[k]] < starts[order[k - 1]]; k--) {
      const int32_t t = order[k];
      order[k] = order[k - 1];
      order[k - 1] = t;
    }
  const RefString name = m._name;
  for (int32_t i = 0; i < n; i++) {
    if (atOnce[i] != 0)
      continue;
    Ref<QFBankPointer> range =
        new QFBankPointerToBuffer(file, name, uint32_t(starts[i]), uint32_t(ends[i] - starts[i]));
    Ref<ShapeRefLoadable> ref = new ShapeRefLoadable(f, range, &m, i, version, version >= 44);
    if (f.GetError() != LSOK || in.eof())
      return false;
    m.StoreLevelRef(i, ref);
  }
  for (int32_t k = 0; k < n; k++) {
    const int32_t i = order[k];
    if (atOnce[i] == 0)
      continue;
    QIStreamDataSource body;
    body.AttachSource(file, starts[i], ends[i] - starts[i]);
    SerializeBinStream g(&body);
    g.SetVersion(version);
    g.SetUseLZO(version >= 44);
    Ref<Shape> shape = new Shape;
    int32_t faceStart = 0, faceEnd = 0, vertexStart = 0, vertexEnd = 0;
    if (!shape->SerializeBinarized(g, &m, true, faceStart, faceEnd, vertexStart, vertexEnd) ||
        g.GetError() != LSOK || body.eof() || body.fail()) {
      f.SetError(LSUnsupportedFormat);
      return false;
    }
    if (version <= 50)
      shape->CalculateTotalArea();
    m.StoreLevelRef(i, new ShapeRefPermanent(shape));
    const bool keep = MatchesAny(m._resolutions[i], MapKeepingCodes,
                                 int32_t(sizeof(MapKeepingCodes) / sizeof(float)));
    bool identity = true;
    const AutoArray<int16_t> &map = shape->PointToVertex();
    for (int32_t p = 0; p < map.Size() && identity; p++)
      identity = map[p] == p;
    if (!keep || identity) {
      shape->PointToVertex().Clear();
      shape->VertexToPoint().Clear();
    }
  }
  in.SeekG(ends[order[n - 1]]);
  if (version <= 51)
    m.CalculateVisualBox();
  m.CalculateLevelAreaRatio();
  CheckShadowLevel(m);
  // The geometry level, always loaded at once, is in now: its "shadow" property counts.
  m.UpdateShadowVolumeUsable();
  // Decided from the level headers: a streamed level is not loaded for it.
  m.canDrawShadows = m._nGraphical < m._nLods;
  m.InitGeometry();
  const float alpha = float(m.color >> 24);
  const float g = 1.0f - 1.5f * alpha / 255.0f;
  m.viewDensity = g > 0.01f ? 4.0f * std::log(g) : -100.0f;
  if (version <= 36 && m._geometry >= 0 && IsText(m.PropertyValue("shadow"), "hybrid"))
    m._preferShadowVolume = false;
  if (version <= 47)
    m.ShadowOffsetProperty(m.shadowOffset);
  m.InitShadowOffset();
  for (int32_t i = 0; i < n; i++)
    if (m._lods[i] != nullptr && m._lods[i]->IsLoaded())
      LevelLoaded(m, i);
  return true;
}

void LODShapeBinarized::Write(LODShape &m, SerializeBinStream &f) {
  f.SetVersion(WrittenVersion);
  f.SetUseLZO(true);
  int32_t magic = OdolMagic, version = WrittenVersion, n = m._nLods;
  f.TransferValue(magic);
  f.TransferValue(version);
  f.TransferValue(n);
  // Every level in memory with its geometry.
  AutoArray<Ref<Shape>> shapes;
  for (int32_t i = 0; i < n; i++) {
    ShapeRef *ref = m._lods[i];
    Shape *shape = nullptr;
    if (ref != nullptr) {
      ref->Lock();
      shape = ref->GetShape();
      if (shape != nullptr)
        shape->LoadGeometry(nullptr);
    }
    shapes.Add(shape ? shape : new Shape);
  }
  for (int32_t i = 0; i < n; i++)
    f.TransferValue(m._resolutions[i]);
  ModelBlock(m, f);
  uint8_t animated = m._animations != nullptr ? 1 : 0;
  f.TransferValue(animated);
  if (m._animations != nullptr) {
    m._animations->SerializeBin(f);
    for (int32_t i = 0; i < n; i++)
      m._animations->SerializeBinLevel(f, i);
  }
  int32_t startAt[MaxLevels], endAt[MaxLevels];
  for (int32_t i = 0; i < n; i++)
    startAt[i] = f.SavePlaceholder();
  for (int32_t i = 0; i < n; i++)
    endAt[i] = f.SavePlaceholder();
  const int32_t graphical = m.CountOrdinaryLevels();
  uint8_t atOnce[MaxLevels];
  bool special[MaxLevels];
  for (int32_t i = 0; i < n; i++) {
    special[i] =
        MatchesAny(m._resolutions[i], AtOnceCodes, int32_t(sizeof(AtOnceCodes) / sizeof(float)));
    bool once = special[i];
    if (!once && m._resolutions[i] <= 900.0f && i == graphical - 1)
      once = graphical >= 2 || shapes[i]->NFaces() <= 99;
    atOnce[i] = once ? 1 : 0;
    f.TransferValue(atOnce[i]);
  }
  for (int32_t i = 0; i < n; i++)
    if (atOnce[i] == 0)
      ShapeRefLoadable::WriteHeader(f, *shapes[i]);
  // Bodies: special levels loaded at once, then the others, each by descending resolution.
  int32_t order[MaxLevels];
  for (int32_t i = 0; i < n; i++)
    order[i] = i;
  auto before = [&](int32_t a, int32_t b) {
    const bool sa = special[a] && atOnce[a], sb = special[b] && atOnce[b];
    if (sa != sb)
      return sa;
    return m._resolutions[a] > m._resolutions[b];
  };
  for (int32_t i = 1; i < n; i++)
    for (int32_t k = i; k > 0 && before(order[k], order[k - 1]); k--) {
      const int32_t t = order[k];
      order[k] = order[k - 1];
      order[k - 1] = t;
    }
  for (int32_t k = 0; k < n; k++) {
    const int32_t i = order[k];
    f.SavePosAt(startAt[i]);
    int32_t a, b, c, d;
    shapes[i]->SerializeBinarized(f, &m, true, a, b, c, d);
    f.SavePosAt(endAt[i]);
  }
  for (int32_t i = 0; i < n; i++)
    if (m._lods[i] != nullptr)
      m._lods[i]->Unlock();
}

void LODShape::OnLevelLoaded(int32_t level) {
  if (level >= 0 && level < _nLods)
    LODShapeBinarized::LevelLoaded(*this, level);
}

bool LODShape::LoadBinarized(QIStream &in, IFileBuffer *file) {
  const int32_t start = in.TellG();
  SerializeBinStream f(&in);
  Ref<IFileBuffer> own;
  {
    // The magic decides before anything is copied.
    const int32_t magic = f.LoadInt();
    if (magic != OdolMagic)
      return false;
    in.SeekG(start);
  }
  if (file == nullptr) {
    // A stream over a file buffer lends its buffer; any other stream is copied.
    auto *source = dynamic_cast<QIStreamDataSource *>(&in);
    if (source != nullptr && source->GetSource() != nullptr && !source->GetSource()->IsError()) {
      own = SubFileBuffer(source->GetSource(), start, -2);
      file = own;
    }
  } else if (start != 0) {
    own = SubFileBuffer(file, start, -2);
    file = own;
  }
  if (file == nullptr) {
    const int32_t size = in.GetDataSize() - start;
    Ref<FileBufferMemory> copy = new FileBufferMemory;
    if (size > 0 && copy->TryAllocate(size)) {
      in.Read(copy->GetWritableData(), size);
      in.SeekG(start);
    }
    own = copy.GetRef();
    file = own;
  }
  if (!LODShapeBinarized::Read(*this, f, in, file)) {
    const int32_t error = f.GetError();
    LODShapeBinarized::Clear(*this);
    if (error == ErrorNotOdol)
      return false;
    if (error == ErrorVersion)
      WarningMessage("Bad version %d in p3d file '%s'", f.GetVersion(), _name.Data());
    else
      WarningMessage("Bad file format in p3d file '%s'.", _name.Data());
  }
  return true;
}

bool LODShape::SaveBinarized(QOStream &out) {
  SerializeBinStream f(&out);
  LODShapeBinarized::Write(*this, f);
  return !out.HasFailed();
}

bool LODShape::SaveBinarized(const char *name) {
  QOFStream out;
  out.Open(name);
  SaveBinarized(out);
  out.Close();
  return !out.HasFailed();
}

bool LODShape::LoadBinarizedFile(const char *name) {
  QIFStreamB in;
  in.Open(name);
  if (in.fail())
    return false;
  return LoadBinarized(in, in.GetSource());
}

void LODShape::ResetProperties() {
  SetAnimations(nullptr);
  _animationKind = 0;
  _skeleton = nullptr;
  _skeletonSource = nullptr;
  autoCenter = true;
  _preferShadowVolume = true;
  _memory = _geometry = _geometryFire = _geometryView = -1;
  _geometryViewPilot = _geometryViewGunner = _geometryViewCargo = -1;
  _landContact = _roadway = _paths = _hitpoints = -1;
  _shadowBufferCount = 0;
  mapType = 22;
  viewDensity = -100.0f;
  color = colorTop = 0xff000000;
  ClearComponents();
  _mass = 0;
  _invMass = 1e10f;
  _massArray.Clear();
  for (float &value : fileFloats)
    value = 0;
}

bool LODShape::LoadEditable(QIStream &in, const char *name, bool reversed) {
  return LoadEditable(in, name, reversed, GetShapeLoadLimits(), nullptr);
}

bool LODShape::LoadEditable(QIStream &in, const char *name, bool reversed,
                            const ShapeLoadLimits &limits, SkeletonSource *skeleton) {
  return LoadModelStream(in, nullptr, name, reversed, limits, skeleton);
}

bool LODShape::LoadModelStream(QIStream &in, IFileBuffer *file, const char *name, bool reversed,
                               const ShapeLoadLimits &limits, SkeletonSource *skeleton) {
  _name = RefString(name);
  ResetProperties();
  const int32_t start = in.TellG();
  if (LoadBinarized(in, file)) {
    if (reversed && _nLods > 0) {
      Reverse();
      modelFlags |= 1;
    }
    return true;
  }
  in.SeekG(start);
  _special = 0;
  modelFlags = reversed ? 1 : 0;
  return LoadEditableFile(in, reversed, limits, skeleton);
}

void LODShape::MakeFailedModel() {
  LODShapeBinarized::Clear(*this);
  StoreLevelRef(0, new ShapeRefPermanent(new Shape));
  _resolutions[0] = 0;
  _nLods = 1;
  FindSpecialLevels();
}

void LODShape::LoadFromFile(const char *name, bool reversed) {
  if (name == nullptr)
    return;
  if (std::strlen(name) > size_t(MaxNameLength)) {
    WarningMessage("Name '%s' too long.", name);
    return;
  }
  char lower[MaxNameLength + 1];
  std::strncpy(lower, name, MaxNameLength);
  lower[MaxNameLength] = 0;
  for (char *c = lower; *c; c++)
    if (*c >= 'A' && *c <= 'Z')
      *c = char(*c - 'A' + 'a');
  QIFStreamB in;
  if (IsConfinedName(lower))
    in.Open(lower);
  if (!IsConfinedName(lower) || in.fail()) {
    _name = RefString(lower);
    WarningMessageLevel(1, "Cannot open object %s", lower);
    return;
  }
  LoadModelStream(in, in.GetSource(), lower, reversed, GetShapeLoadLimits(), nullptr);
}

bool LODShape::Preload(int32_t priority, const char *name) {
  QIFStreamB in;
  if (name != nullptr && IsConfinedName(name))
    in.Open(name);
  if (name == nullptr || !IsConfinedName(name) || in.fail() || in.GetSource() == nullptr) {
    ReportLog("LODShape::Preload: shape '%s' not found", name ? name : "");
    return true;
  }
  return in.PreloadBuffer(nullptr, nullptr, priority, 0, in.GetDataSize());
}

LODShapeWithShadow::LODShapeWithShadow(QIStream &in, const char *name, bool reversed,
                                       const ShapeLoadLimits &limits, SkeletonSource *skeleton) {
  LoadEditable(in, name, reversed, limits, skeleton);
}

LODShapeWithShadow::LODShapeWithShadow(const char *name, bool reversed) {
  LoadFromFile(name, reversed);
}

int32_t LODShape::CountOrdinaryLevels() const {
  int32_t count = 0;
  while (count < _nLods && _resolutions[count] <= 900.0f)
    count++;
  return count;
}
