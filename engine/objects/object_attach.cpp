// Attached frames and the proxies of typed objects.
#include "core/log/frame_functions.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_ref.h"

namespace {

const AttachParams DefaultAttachParams;

// `parent` applied after `proxy`: orientation Q·P, position Q·p + q.
Matrix4P Compose(const Matrix4P &parent, const Matrix4P &proxy) { return parent * proxy; }

} // namespace

void Object::AttachTo(Object *target, const AttachParams &params) {
  (void)params;
  if (target == nullptr)
    return;
  const RefString targetName = target->GetDebugName();
  const RefString name = GetDebugName();
  ReportLog("%s: Cannot attach to object %s - entity needed", targetName.Data(), name.Data());
}

const AttachParams &Object::GetAttachParams() const { return DefaultAttachParams; }

Matrix4P Object::GetAttachedTransform(const Object &child) const {
  return Compose(GetTransform(), child.GetTransform());
}

Matrix4P Object::GetAttachedInvTransform(const Object &child) const {
  return child.GetInvTransform() * GetInvTransform();
}

Object *Object::GetProxy(int32_t level, int32_t index, const Matrix4P &parent,
                         LODShapeWithShadow *&model, Matrix4P &transform) const {
  (void)level, (void)index, (void)parent, (void)transform;
  const RefString name = GetDebugName();
  ReportLog("Proxy not supported when no type exists - %s", name.Data());
  model = nullptr;
  return nullptr;
}

Matrix4P Object::GetProxyTransform(int32_t level, int32_t index, const Matrix4P &proxy,
                                   const Matrix4P &parent) const {
  (void)level, (void)index;
  const RefString name = GetDebugName();
  ReportLog("Proxy not supported when no type exists - %s", name.Data());
  return Compose(parent, proxy);
}

int32_t ObjectTyped::GetProxyCount(int32_t level) const {
  return type ? type->GetProxyCountForLevel(level) : 0;
}

Object *ObjectTyped::GetProxy(int32_t level, int32_t index, const Matrix4P &parent,
                              LODShapeWithShadow *&model, Matrix4P &transform) const {
  const ProxyObjectTyped *record = type ? type->GetProxyForLevel(level, index) : nullptr;
  Object *proxy = record != nullptr ? record->object.GetRef() : nullptr;
  if (proxy == nullptr) {
    model = nullptr;
    return nullptr;
  }
  model = proxy->GetShape();
  transform = GetProxyTransform(level, index, proxy->GetTransform(), parent);
  return proxy;
}

Matrix4P ObjectTyped::GetProxyTransform(int32_t level, int32_t index, const Matrix4P &proxy,
                                        const Matrix4P &parent) const {
  (void)level, (void)index;
  return Compose(parent, proxy);
}

bool ObjectTyped::MayHaveProxies(int32_t level) const {
  if (shape.NotNull() && level >= 0 && level < shape->NLevels()) {
    const ShapeRef *ref = shape->LevelRef(level);
    if (ref != nullptr && !ref->IsLoaded())
      return true;
  }
  return GetProxyCount(level) > 0;
}

bool ObjectTyped::PrepareProxies(int32_t level, LODShapeWithShadow *model, bool flag) {
  if (!type)
    return true;
  return type->PrepareProxiesForLevel(model, level, GetFrame().GetScale(), flag);
}

int32_t ObjectTyped::GetComplexity(int32_t level, SortObject *record) const {
  return ComplexityWith(level, record, level != 127 ? GetProxyCount(level) : 0);
}
