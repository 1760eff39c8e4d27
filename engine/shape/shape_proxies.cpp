// The proxies of a level read from an editable file: "proxy:" selections marked in the faces
// before sections are built, and turned into proxy records afterwards. Loading thread; the
// level is not shared yet.
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/shape/shape.h"

namespace {

constexpr char ProxyPrefix[] = "proxy:";
constexpr int32_t ProxyPrefixLength = 6;
// The longest proxy text taken after the prefix.
constexpr int32_t ProxyTextLimit = 1024;
// Face flags: not drawn, and hidden.
constexpr uint32_t FaceNotDrawn = 0x10000000;
constexpr uint32_t FaceHidden = 0x400000;

bool IsProxyName(const char *name) {
  return name != nullptr && std::strncmp(name, ProxyPrefix, ProxyPrefixLength) == 0;
}

// The model's file name and the number after its last dot: leading digits, saturating at the
// largest int32 (0 without digits); -1 and the whole text without a dot.
void ParseProxyText(const char *text, SharedString &name, int32_t &id) {
  const size_t length = strnlen(text, ProxyTextLimit);
  int32_t dot = -1;
  for (size_t i = 0; i < length; i++)
    if (text[i] == '.')
      dot = int32_t(i);
  if (dot < 0) {
    name = SharedString(RefString(text, int32_t(length)));
    id = -1;
    return;
  }
  name = SharedString(RefString(text, dot));
  int64_t value = 0;
  for (size_t i = size_t(dot) + 1; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX)
      value = INT32_MAX;
  }
  id = int32_t(value);
}

// Origin at the right angle, direction along the shorter leg, up along the longer one.
Matrix4P ProxyFrame(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) {
  const float a = (p1 - p0).SquareSize(), b = (p2 - p0).SquareSize(), c = (p2 - p1).SquareSize();
  const Vector3 &far = a > b ? p1 : p2;
  const Vector3 &near = a > b ? p2 : p1;
  const float lo = a < b ? a : b, hi = a < b ? b : a;
  Vector3 origin, upTarget, directionTarget;
  if (c >= lo) {
    origin = hi <= c ? p0 : near;
    upTarget = far;
    directionTarget = hi <= c ? near : p0;
  } else {
    origin = hi <= lo ? far : near;
    upTarget = p0;
    directionTarget = hi <= lo ? near : far;
  }
  Matrix3 orientation;
  orientation.SetDirectionAndUp(directionTarget - origin, upTarget - origin);
  return Matrix4P(orientation, origin);
}

} // namespace

void Shape::MarkProxyFaces(const char *modelName, const char *levelName) {
  for (const NamedSelection &selection : _namedSel) {
    const char *name = selection.Name().Data();
    if (!IsProxyName(name))
      continue;
    if (selection.Size() != 3) {
      ReportLog("%s:%s: Bad proxy object definition %s", modelName, levelName, name);
      continue;
    }
    if (selection.Faces().Size() != 1) {
      ReportLog("%s: Proxy object should be single face %s", modelName, name);
      if (selection.Faces().Size() == 0)
        continue;
    }
    for (int16_t face : selection.Faces())
      if (face >= 0 && face < _faceProperties.Size()) {
        _faceProperties[face].flags |= FaceNotDrawn;
        _faceProperties[face].flags &= ~FaceHidden;
      }
  }
}

void Shape::CreateProxies(const char *modelName, const char *levelName, bool hasSkeleton) {
  AutoArray<int32_t> offsets;
  bool offsetsKnown = false;
  for (int32_t s = 0; s < _namedSel.Size(); s++) {
    const NamedSelection &selection = _namedSel[s];
    const char *name = selection.Name().Data();
    if (!IsProxyName(name))
      continue;
    if (selection.Size() != 3) {
      ReportLog("%s:%s: Bad proxy object definition %s", modelName, levelName, name);
      continue;
    }
    const int32_t faceCount = selection.Faces().Size();
    if (faceCount != 1) {
      ReportLog("%s: Proxy object should be single face %s", modelName, name);
      if (faceCount == 0)
        continue;
    }
    const int32_t vertexCount = NVertex();
    if (GetData() == nullptr || selection[0] < 0 || selection[0] >= vertexCount ||
        selection[1] < 0 || selection[1] >= vertexCount || selection[2] < 0 ||
        selection[2] >= vertexCount)
      continue;
    for (int32_t section : selection.Sections())
      if (section >= 0 && section < NSections())
        GetSection(section).SetTexture(nullptr);

    Ref<ProxyObject> proxy = new ProxyObject();
    ParseProxyText(name + ProxyPrefixLength, proxy->name, proxy->id);
    proxy->transform = ProxyFrame(Pos(selection[0]), Pos(selection[1]), Pos(selection[2]));
    proxy->invTransform.SetInverseScaled(proxy->transform);

    proxy->bone = -1;
    const VertexTableData *data = GetData();
    if (hasSkeleton && selection[0] < data->boneRefs.Size()) {
      const VertexBoneRef &ref = data->boneRefs[selection[0]];
      if (ref.count > 0) {
        const int32_t sub = ref.bones[0][0];
        proxy->bone = sub != 255 && sub < _usedBones.Size() ? _usedBones[sub] : -1;
      }
    }
    proxy->selection = s;
    proxy->section = -1;
    if (faceCount == 1) {
      if (!offsetsKnown) {
        FaceOffsetsWithEnd(offsets);
        offsetsKnown = true;
      }
      const int32_t face = selection.Faces()[0];
      if (face >= 0 && face + 1 < offsets.Size())
        for (int32_t i = 0; i < NSections(); i++)
          if (GetSection(i).beg <= offsets[face] && offsets[face] < GetSection(i).end) {
            proxy->section = i;
            break;
          }
    }
    _proxies.Add(proxy);
  }
}
