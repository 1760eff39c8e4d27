#include "engine/animation/animation_type.h"

#include <algorithm>
#include <cmath>

#include "config/param_entry.h"
#include "core/containers/enum_names.h"
#include "core/log/frame_functions.h"
#include "engine/confighelpers/config_helpers.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

const EnumName AnimationAddressNames[] = {
    {int32_t(AnimationAddress::Clamp), "Clamp"},
    {int32_t(AnimationAddress::Loop), "Loop"},
    {int32_t(AnimationAddress::Mirror), "Mirror"},
    {0, nullptr},
};

// An optional key, or null.
ParamEntryRef Optional(const ParamEntry &cls, const char *key) { return cls.FindEntry(key); }

// A required key, or null after the configuration's report of the missing entry (once: the
// getters of the stand-in entry are not asked, they would report again).
ParamEntryRef Required(const ParamEntry &cls, const char *key) {
  ParamEntryRef entry = cls.FindEntry(key);
  if (entry.IsNull())
    (void)(cls >> key);
  return entry;
}

float RequiredFloat(const ParamEntry &cls, const char *key) {
  ParamEntryRef entry = Required(cls, key);
  return entry.NotNull() ? entry->GetFloat() : 0;
}

RefString RequiredText(const ParamEntry &cls, const char *key) {
  ParamEntryRef entry = Required(cls, key);
  return entry.NotNull() ? entry->GetValue() : RefString();
}

// An array of three numbers; anything else gives the zero vector.
Vector3 RequiredVector(const ParamEntry &cls, const char *key) {
  Vector3 result(0, 0, 0);
  ParamEntryRef entry = Required(cls, key);
  if (entry.NotNull() && !ReadVector3(result, *entry))
    result = Vector3(0, 0, 0);
  return result;
}

float OptionalFloat(const ParamEntry &cls, const char *key, float fallback) {
  ParamEntryRef entry = Optional(cls, key);
  return entry.NotNull() ? entry->GetFloat() : fallback;
}

const Matrix4P &IdentityTransform() {
  static constexpr Matrix4P identity(Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)),
                                     Vector3(0, 0, 0));
  return identity;
}

} // namespace

const EnumName *GetAnimationAddressNames() { return AnimationAddressNames; }

Ref<AnimationType> AnimationType::CreateFromConfig(const ParamEntry &cls, LODShape *shape) {
  const RefString type = RequiredText(cls, "type");
  const char *text = type.Data();
  struct Kind {
    const char *keyword;
    AnimationType *(*create)();
  };
  static constexpr Kind kinds[] = {
      {"rotation", []() -> AnimationType * { return new AnimationRotationType(); }},
      {"rotationX", []() -> AnimationType * { return new AnimationRotationXType(); }},
      {"rotationY", []() -> AnimationType * { return new AnimationRotationYType(); }},
      {"rotationZ", []() -> AnimationType * { return new AnimationRotationZType(); }},
      {"translation", []() -> AnimationType * { return new AnimationTranslationType(); }},
      {"translationX", []() -> AnimationType * { return new AnimationTranslationXType(); }},
      {"translationY", []() -> AnimationType * { return new AnimationTranslationYType(); }},
      {"translationZ", []() -> AnimationType * { return new AnimationTranslationZType(); }},
      {"direct", []() -> AnimationType * { return new AnimationGenericType(); }},
      {"hide", []() -> AnimationType * { return new AnimationHideType(); }},
  };
  for (const Kind &kind : kinds) {
    if (StrICmp(text, kind.keyword) != 0)
      continue;
    Ref<AnimationType> created = kind.create();
    created->Load(cls, shape);
    return created;
  }
  if (StrICmp(text, "disabled") != 0)
    DebugLog("Unknown animation type %s", text);
  return Ref<AnimationType>();
}

void AnimationType::Load(const ParamEntry &cls, LODShape *) {
  name = cls.GetName().GetRefString();
  ParamEntryRef sourceEntry = Optional(cls, "source");
  source = sourceEntry.NotNull() ? sourceEntry->GetValue() : RefString();
  minValue = OptionalFloat(cls, "minValue", 0);
  maxValue = OptionalFloat(cls, "maxValue", 1);
  phaseBeg = OptionalFloat(cls, "phaseBeg", minValue);
  phaseEnd = OptionalFloat(cls, "phaseEnd", maxValue);
  sourceAddress = AnimationAddress::Clamp;
  ParamEntryRef address = Optional(cls, "sourceAddress");
  if (address.NotNull()) {
    const int32_t found = GetEnumValue(AnimationAddressNames, address->GetValue());
    if (found >= 0 && found <= 2)
      sourceAddress = AnimationAddress(found);
  }
}

Vector3 AnimationType::GetCenter(int) const {
  DebugLog("%s", "No center supported");
  return Vector3(0, 0, 0);
}

Vector3 AnimationType::GetCenter() const {
  DebugLog("%s", "No center supported");
  return Vector3(0, 0, 0);
}

namespace {

void TransferText(SerializeBinStream &f, RefString &text) {
  SharedString shared(text);
  f.Transfer(shared);
  if (f.IsLoading())
    text = shared.GetRefString();
}

void TransferVector(SerializeBinStream &f, Vector3 &v) {
  f.TransferValue(v.x);
  f.TransferValue(v.y);
  f.TransferValue(v.z);
}

} // namespace

Ref<AnimationType> AnimationType::CreateFromStream(SerializeBinStream &f) {
  const int32_t id = f.LoadInt();
  switch (id) {
  case int32_t(TypeId::Rotation):
    return new AnimationRotationType();
  case int32_t(TypeId::RotationX):
    return new AnimationRotationXType();
  case int32_t(TypeId::RotationY):
    return new AnimationRotationYType();
  case int32_t(TypeId::RotationZ):
    return new AnimationRotationZType();
  case int32_t(TypeId::Translation):
    return new AnimationTranslationType();
  case int32_t(TypeId::TranslationX):
    return new AnimationTranslationXType();
  case int32_t(TypeId::TranslationY):
    return new AnimationTranslationYType();
  case int32_t(TypeId::TranslationZ):
    return new AnimationTranslationZType();
  case int32_t(TypeId::Direct):
    return new AnimationGenericType();
  case int32_t(TypeId::Hide):
    return new AnimationHideType();
  default:
    DebugLog("Unknown animation type %d", id);
    return Ref<AnimationType>();
  }
}

void AnimationType::SerializeBin(SerializeBinStream &f) {
  if (f.IsSaving()) {
    int32_t id = int32_t(GetTypeId());
    f.TransferValue(id);
  }
  TransferText(f, name);
  TransferText(f, source);
  f.TransferValue(phaseBeg);
  f.TransferValue(phaseEnd);
  f.TransferValue(minValue);
  f.TransferValue(maxValue);
  int32_t address = int32_t(sourceAddress);
  f.TransferValue(address);
  if (f.IsLoading())
    sourceAddress = AnimationAddress(address);
}

void AnimationRotationType::SerializeBin(SerializeBinStream &f) {
  AnimationType::SerializeBin(f);
  f.TransferValue(angle0);
  f.TransferValue(angle1);
}

void AnimationTranslationType::SerializeBin(SerializeBinStream &f) {
  AnimationType::SerializeBin(f);
  f.TransferValue(offset0);
  f.TransferValue(offset1);
}

void AnimationGenericType::SerializeBin(SerializeBinStream &f) {
  AnimationType::SerializeBin(f);
  TransferVector(f, axisPos);
  TransferVector(f, axisDir);
  f.TransferValue(angle);
  f.TransferValue(axisOffset);
}

void AnimationHideType::SerializeBin(SerializeBinStream &f) {
  AnimationType::SerializeBin(f);
  f.TransferValue(hideValue);
}

float AnimationType::MapSourceValue(float value, float y0, float y1) const {
  const float min = minValue;
  const float max = maxValue;
  float v = value;
  // An empty range has no period: the clamp and the held ends decide.
  if (max != min) {
    if (sourceAddress == AnimationAddress::Loop) {
      const float t = (value - min) * (1 / (max - min));
      v = min + (max - min) * (t - std::nearbyint(t - 0.5f));
    } else if (sourceAddress == AnimationAddress::Mirror) {
      const float w = 2 * (max - min);
      const float t = (value - min) * (1 / w);
      v = min + w * (t - std::nearbyint(t - 0.5f));
      if (v > max)
        v = max - (v - max);
    }
  }
  // In this order, so that phaseEnd wins over phaseBeg (and a value that is not a number ends
  // at phaseEnd).
  v = std::max(v, phaseBeg);
  v = std::min(phaseEnd, v);
  if (v <= min)
    return y0;
  if (v >= max)
    return y1;
  return y0 + (v - min) / (max - min) * (y1 - y0);
}

void AnimationRotationType::LoadSelection(const ParamEntry &cls, RefString &selectionName,
                                          bool &memory) {
  selectionName = RequiredText(cls, "selection");
  ParamEntryRef memoryEntry = Optional(cls, "memory");
  memory = memoryEntry.NotNull() ? memoryEntry->GetBool() : true;
}

void AnimationRotationType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  RefString selectionName;
  bool memory = true;
  LoadSelection(cls, selectionName, memory);
  ParamEntryRef axisEntry = Optional(cls, "axis");
  if (axisEntry.NotNull()) {
    const RefString axisName = axisEntry->GetValue();
    rotation.SetAxisDef(new AnimationRotationAxisDef(selectionName.Data(), nullptr, axisName.Data(),
                                                     nullptr, memory));
  } else {
    const RefString begin = RequiredText(cls, "begin");
    const RefString end = RequiredText(cls, "end");
    rotation.SetAxisDef(new AnimationRotationOrientedAxisDef(selectionName.Data(), nullptr,
                                                             begin.Data(), end.Data(), memory));
  }
  angle0 = RequiredFloat(cls, "angle0");
  angle1 = RequiredFloat(cls, "angle1");
}

void AnimationRotationType::InitLevel(LODShape *shape, int level) {
  if (rotation.axisDef)
    rotation.axisDef->InitLevel(rotation, shape, level);
}

Matrix4P AnimationRotationType::GetTransform(int level, float value) const {
  Matrix4P result;
  if (rotation.GetSelection(level) < 0) {
    result.SetIdentity();
    return result;
  }
  rotation.GetRotation(result, MapSourceValue(value, angle0, angle1), level);
  return result;
}

void AnimationRotationAxisAlignedBaseType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  RefString selectionName;
  bool memory = true;
  LoadSelection(cls, selectionName, memory);
  const RefString axisName = RequiredText(cls, "axis");
  rotation.SetAxisDef(new AnimationRotationAxisAlignedAxisDef(selectionName.Data(), nullptr,
                                                              axisName.Data(), nullptr, memory));
  angle0 = RequiredFloat(cls, "angle0");
  angle1 = RequiredFloat(cls, "angle1");
}

void AnimationTranslationType::LoadSelection(const ParamEntry &cls, RefString &selectionName,
                                             bool &memory) {
  selectionName = RequiredText(cls, "selection");
  ParamEntryRef memoryEntry = Optional(cls, "memory");
  memory = memoryEntry.NotNull() ? memoryEntry->GetBool() : true;
}

void AnimationTranslationType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  RefString selectionName;
  bool memory = true;
  LoadSelection(cls, selectionName, memory);
  ParamEntryRef axisEntry = Optional(cls, "axis");
  if (axisEntry.NotNull()) {
    const RefString axisName = axisEntry->GetValue();
    translation.SetAxisDef(new AnimationTranslationAxisDef(selectionName.Data(), nullptr,
                                                           axisName.Data(), nullptr, memory));
  } else {
    const RefString begin = RequiredText(cls, "begin");
    const RefString end = RequiredText(cls, "end");
    translation.SetAxisDef(new AnimationTranslationOrientedAxisDef(
        selectionName.Data(), nullptr, begin.Data(), end.Data(), memory));
  }
  offset0 = RequiredFloat(cls, "offset0");
  offset1 = RequiredFloat(cls, "offset1");
}

void AnimationTranslationType::InitLevel(LODShape *shape, int level) {
  if (translation.axisDef)
    translation.axisDef->InitLevel(translation, shape, level);
}

Matrix4P AnimationTranslationType::GetTransform(int level, float value) const {
  Matrix4P result;
  if (translation.GetSelection(level) < 0) {
    result.SetIdentity();
    return result;
  }
  translation.GetTranslation(result, MapSourceValue(value, offset0, offset1), level);
  return result;
}

void AnimationTranslationAxisAlignedBaseType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  RefString selectionName;
  bool memory = true;
  LoadSelection(cls, selectionName, memory);
  ParamEntryRef axisEntry = Optional(cls, "axis");
  const RefString axisName = axisEntry.NotNull() ? axisEntry->GetValue() : RefString();
  translation.SetAxisDef(new AnimationTranslationAxisAlignedAxisDef(selectionName.Data(), nullptr,
                                                                    axisName.Data(), memory));
  offset0 = 0;
  offset1 = 0;
}

void AnimationGenericType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  const RefString selectionName = RequiredText(cls, "selection");
  animation.SetSelectionNames(selectionName.Data(), nullptr);
  axisDir = RequiredVector(cls, "axisDir");
  axisPos = RequiredVector(cls, "axisPos");
  axisOffset = RequiredFloat(cls, "axisOffset");
  angle = RequiredFloat(cls, "angle") * 0.017453292f;
}

void AnimationGenericType::InitLevel(LODShape *shape, int level) {
  animation.BindSelection(shape, level);
}

Matrix4P AnimationGenericType::GetTransform(int, float value) const {
  const float p = MapSourceValue(value, 0, 1);
  const Vector3 direction = axisDir.Normalized();
  // A zero direction names no axis.
  if (direction.SquareSize() < 0.5f)
    return IdentityTransform();
  // Turned by -p * angle about the axis through axisPos, moved p * axisOffset along it.
  const Matrix3 orientation = AxisRotation(direction, -p * angle);
  return Matrix4P(orientation, axisPos - orientation * axisPos + direction * (p * axisOffset));
}

Vector3 AnimationGenericType::GetCenter(int) const {
  DebugLog("%s", "No center for generic matrix animation");
  return Vector3(0, 0, 0);
}

Vector3 AnimationGenericType::GetCenter() const {
  DebugLog("%s", "No center for generic matrix animation");
  return Vector3(0, 0, 0);
}

void AnimationGenericType::TurnHalfAround(const LODShape *) {
  axisPos.x = -axisPos.x;
  axisPos.z = -axisPos.z;
  axisDir.x = -axisDir.x;
  axisDir.z = -axisDir.z;
}

void AnimationHideType::Load(const ParamEntry &cls, LODShape *shape) {
  AnimationType::Load(cls, shape);
  const RefString selectionName = RequiredText(cls, "selection");
  hideValue = OptionalFloat(cls, "hideValue", phaseEnd);
  animation.SetSelectionNames(selectionName.Data(), nullptr);
}

void AnimationHideType::InitLevel(LODShape *shape, int level) {
  animation.BindSelection(shape, level);
}

Matrix4P AnimationHideType::GetTransform(int, float value) const {
  const float p = MapSourceValue(value, 0, 1);
  // Not a number on either side compares false: hidden.
  if (hideValue > p)
    return IdentityTransform();
  Matrix4P zero;
  zero.SetZero();
  return zero;
}
