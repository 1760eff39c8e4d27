// The tagged section of an editable level block ("TAGG"): named selections with weights,
// properties, point masses, animation phases, the second texture set (splitting vertices whose
// faces disagree) and material colours. Each tag is read within its own data length; a tag
// whose length does not fit the data ends the section, one whose length disagrees with what it
// holds is skipped with a report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_editable_reader.h"
#include "files/streams/input_stream.h"

namespace {

constexpr int32_t MaxLongTagName = 1024;

int32_t GetInt(const uint8_t *b) {
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                 uint32_t(b[3]) << 24);
}

float GetFloat(const uint8_t *b) {
  const int32_t bits = GetInt(b);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool SameName(const char *a, const char *b) {
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z')
      x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = char(y - 'A' + 'a');
    if (x != y)
      return false;
    if (x == 0)
      return true;
  }
}

// A 64-byte zero-terminated field, lower-cased.
void LowerField(const uint8_t *field, char *out) {
  int32_t i = 0;
  for (; i < 63 && field[i] != 0; i++) {
    const char c = char(field[i]);
    out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  out[i] = 0;
}

} // namespace

bool EditableLevelReader::ReadTags() {
  char magic[4];
  if (_in.Read(magic, 4) != 4 || _in.fail()) {
    WarningMessage("Error loading tag");
    Warn();
    return false;
  }
  if (std::memcmp(magic, "TAGG", 4) != 0) {
    WarningMessage("Bad format");
    Warn();
    return false;
  }
  _shape.NamedSelections().Clear();
  const int64_t dataSize = _in.GetDataSize();
  // Every tag takes at least five bytes, so the data bound the loop.
  for (;;) {
    const int first = _in.Get();
    if (first < 0)
      break;
    char name[MaxLongTagName + 1];
    if (first == 1) {
      int32_t n = 0;
      bool reported = false;
      int c = 0;
      while ((c = _in.Get()) > 0) {
        if (n < MaxLongTagName) {
          name[n++] = char(c);
          continue;
        }
        if (!reported) {
          name[n] = 0;
          ReportLog("Too long tag (selection) name %s", name);
          reported = true;
        }
      }
      // The closing zero byte of a name that filled the buffer no longer fits either.
      if (c == 0 && n == MaxLongTagName && !reported) {
        name[n] = 0;
        ReportLog("Too long tag (selection) name %s", name);
      }
      name[n] = 0;
      if (c < 0)
        break;
    } else {
      uint8_t field[64];
      field[0] = uint8_t(first);
      if (_in.Read(field + 1, 63) != 63)
        break;
      int32_t i = 0;
      for (; i < 63 && field[i] != 0; i++)
        name[i] = char(field[i]);
      name[i] = 0;
    }
    uint8_t lengthBytes[4];
    if (_in.Read(lengthBytes, 4) != 4 || _in.fail() || _in.eof())
      break;
    const int32_t length = GetInt(lengthBytes);
    const int64_t dataStart = _in.TellG();
    if (length < 0 || dataStart + length > dataSize) {
      // Counts as the end of the data: the resolution cannot be read after it.
      _in.SeekG(int32_t(dataSize));
      _in.Get();
      break;
    }
    if (SameName(name, "#EndOfFile#"))
      break;
    auto badLength = [&]() {
      ReportLog("Tag %s: bad data length %d", name, length);
      Warn();
    };
    if (SameName(name, "#Mass#")) {
      if (_fileVersion != 0) {
        if (int64_t(length) != 4 * int64_t(_nPoints))
          badLength();
        else
          ReadMass(length);
      }
    } else if (SameName(name, "#Animation#")) {
      if (int64_t(length) != 4 + 12 * int64_t(_nPoints))
        badLength();
      else
        ReadAnimation();
    } else if (SameName(name, "#UVSet#")) {
      ReadUVSet(length);
    } else if (SameName(name, "#Property#")) {
      if (length != 128)
        badLength();
      else
        ReadProperty();
    } else if (SameName(name, "#MaterialIndex#")) {
      if (length != 16)
        badLength();
      else
        ReadMaterialIndex();
    } else if (name[0] != '#') {
      ReadSelection(name, length);
    }
    _in.SeekG(int32_t(dataStart + length));
  }

  if (_shape.NPhases() > 0) {
    const SharedString &keyframe = _shape.GetPropertyValue("keyframe");
    if (std::atoi(keyframe.Data() ? keyframe.Data() : "") == 0) {
      ReportLog("Key frame animation, no 'keyframe' property");
      Warn();
    }
  }
  return true;
}

void EditableLevelReader::ReadMass(int32_t length) {
  AutoArray<uint8_t> data;
  data.Resize(length);
  if (_in.Read(data.Data(), length) != length)
    return;
  _masses.Resize(_nPoints);
  for (int32_t i = 0; i < _nPoints; i++)
    _masses[i] = GetFloat(&data[4 * i]);
}

void EditableLevelReader::ReadAnimation() {
  const int32_t length = 4 + 12 * _nPoints;
  AutoArray<uint8_t> data;
  data.Resize(length);
  if (_in.Read(data.Data(), length) != length)
    return;
  AnimationPhase phase;
  phase.time = GetFloat(data.Data());
  const int32_t n = _shape.NVertex();
  phase.positions.Resize(n);
  for (int32_t v = 0; v < n; v++) {
    const int32_t point = v < _shape.VertexToPoint().Size() ? _shape.VertexToPoint()[v] : -1;
    Vector3 p(0, 0, 0);
    if (point >= 0 && point < _nPoints) {
      const uint8_t *b = &data[4 + 12 * point];
      p = Vector3(GetFloat(b), GetFloat(b + 4), GetFloat(b + 8));
      if (_reversed)
        p = Vector3(-p.x, p.y, -p.z);
    }
    phase.positions[v] = p;
  }
  _shape.InsertPhase(phase);
}

void EditableLevelReader::ReadProperty() {
  uint8_t data[128];
  if (_in.Read(data, 128) != 128)
    return;
  char name[64], value[64];
  LowerField(data, name);
  LowerField(data + 64, value);
  _shape.AddProperty(name, value);
}

void EditableLevelReader::ReadMaterialIndex() {
  uint8_t data[16];
  if (_in.Read(data, 16) != 16)
    return;
  static const char *const names[4] = {"__ambient", "__diffuse", "__specular", "__emissive"};
  for (int32_t i = 0; i < 4; i++) {
    char value[16];
    std::snprintf(value, sizeof(value), "%08x", uint32_t(GetInt(data + 4 * i)));
    _shape.AddProperty(names[i], value);
  }
}

void EditableLevelReader::ReadSelection(const char *name, int32_t length) {
  if (int64_t(length) != int64_t(_nPoints) + _nFaces) {
    Warn();
    ReportLog("Invalid named selection %s", name);
    return;
  }
  if (name[0] == '-' || name[0] == '.')
    return;
  AutoArray<uint8_t> data;
  data.Resize(length);
  if (length > 0 && _in.Read(data.Data(), length) != length)
    return;
  AutoArray<WeightedPoint> vertices;
  const AutoArray<int16_t> &toPoint = _shape.VertexToPoint();
  for (int32_t v = 0; v < _shape.NVertex(); v++) {
    const int32_t point = v < toPoint.Size() ? toPoint[v] : -1;
    if (point < 0 || point >= _nPoints)
      continue;
    const uint8_t b = data[point];
    if (b != 0)
      vertices.Add(WeightedPoint{int16_t(v), uint8_t(256 - b), 0});
  }
  AutoArray<int16_t> faces;
  for (int32_t f = 0; f < _faceSource.Size(); f++)
    if (data[_nPoints + _faceSource[f]] != 0)
      faces.Add(int16_t(f));
  _shape.AddNamedSelection(
      NamedSelection(name, vertices.Data(), vertices.Size(), faces.Data(), faces.Size()));
}

void EditableLevelReader::InheritVertexData(int32_t vertex, int32_t from) {
  AutoArray<int16_t> &toPoint = _shape.VertexToPoint();
  while (toPoint.Size() <= vertex)
    toPoint.Add(-1);
  toPoint[vertex] = from < toPoint.Size() ? toPoint[from] : int16_t(-1);
  for (int32_t s = 0; s < _shape.NNamedSel(); s++) {
    NamedSelection &selection = _shape.NamedSel(s);
    const int32_t at = selection.Vertices().Find(int16_t(from));
    if (at >= 0)
      selection.AddVertex(int16_t(vertex), selection.Weight(at));
  }
  for (int32_t p = 0; p < _shape.NPhases(); p++) {
    AnimationPhase &phase = _shape.GetPhase(p);
    const Vector3 position = from < phase.positions.Size() ? phase.positions[from] : Vector3();
    while (phase.positions.Size() <= vertex)
      phase.positions.Add(position);
    phase.positions[vertex] = position;
  }
}

void EditableLevelReader::ReadUVSet(int32_t length) {
  uint8_t indexBytes[4];
  if (length < 4) {
    ReportLog("Tag %s: bad data length %d", "#UVSet#", length);
    Warn();
    return;
  }
  if (_in.Read(indexBytes, 4) != 4)
    return;
  const int32_t index = GetInt(indexBytes);
  if (index > 1)
    ReportLog("Warning: Unsupported UVSet %d", index);
  if (index != 1)
    return;
  const int32_t fileFaces = _storedCount.Size();
  int64_t slots = 0;
  for (int32_t f = 0; f < fileFaces; f++)
    slots += _storedCount[f];
  if (int64_t(length) != 4 + 8 * slots) {
    ReportLog("Tag %s: bad data length %d", "#UVSet#", length);
    Warn();
    return;
  }
  if (_levelClass & 2) {
    ReportLog("Warning: special LOD contains 2nd UV set.");
    Warn();
  }
  AutoArray<uint8_t> data;
  data.Resize(length - 4);
  if (length > 4 && _in.Read(data.Data(), length - 4) != length - 4)
    return;
  const int32_t n = _shape.NVertex();
  AutoArray<UVPairF> vertexPairs;
  vertexPairs.Resize(n);
  for (int32_t v = 0; v < n; v++)
    vertexPairs[v] = UVPairF{0, 0};
  AutoArray<UVPairF> facePairs;
  facePairs.Resize(4 * fileFaces);
  for (int32_t i = 0; i < 4 * fileFaces; i++)
    facePairs[i] = UVPairF{0, 0};
  const AutoArray<int16_t> &toPoint = _shape.VertexToPoint();
  auto pointOf = [&](int32_t v) { return v < toPoint.Size() ? int32_t(toPoint[v]) : -1; };
  int32_t read = 0;
  for (int32_t f = 0; f < fileFaces; f++) {
    const int32_t count = _storedCount[f];
    const uint16_t *stored = &_stored[4 * f];
    // Back into file order: the inverse of the winding turn.
    int32_t order[4] = {0, 1, 2, 3};
    if (count == 3) {
      order[0] = 1, order[1] = 0, order[2] = 2;
    } else if (count == 4) {
      order[0] = 1, order[1] = 0, order[2] = 3, order[3] = 2;
    } else {
      for (int32_t k = 0; k < count; k++)
        order[k] = count - 1 - k;
    }
    bool reported = false;
    for (int32_t k = 0; k < count; k++) {
      float u = GetFloat(&data[8 * read]);
      float v = GetFloat(&data[8 * read + 4]);
      read++;
      if (std::fabs(u) >= 100000 || std::fabs(v) >= 100000 || !std::isfinite(u) ||
          !std::isfinite(v)) {
        if (!reported && TakeBudget())
          ReportLog("Face %d, face points %d,%d,%d - invalid uv(2) %g,%g", f, pointOf(stored[0]),
                    count > 1 ? pointOf(stored[1]) : -1, count > 2 ? pointOf(stored[2]) : -1,
                    double(u), double(v));
        reported = true;
        Warn();
        u = v = 0;
      }
      const int32_t vertex = stored[order[k]];
      vertexPairs[vertex] = UVPairF{u, v};
      for (int32_t pos = 0; pos < count; pos++)
        if (stored[pos] == vertex)
          facePairs[4 * f + pos] = UVPairF{u, v};
    }
  }
  float minU = 0, minV = 0, maxU = 0, maxV = 0;
  for (int32_t v = 0; v < n; v++) {
    const UVPairF &p = vertexPairs[v];
    if (v == 0 || p.u < minU)
      minU = p.u;
    if (v == 0 || p.v < minV)
      minV = p.v;
    if (v == 0 || p.u > maxU)
      maxU = p.u;
    if (v == 0 || p.v > maxV)
      maxV = p.v;
  }
  // The pairs that split vertices off below must fit the range as well, or they would be cut
  // to its ends.
  for (int32_t f = 0; f < fileFaces; f++)
    for (int32_t pos = 0; pos < _storedCount[f]; pos++) {
      const UVPairF &p = facePairs[4 * f + pos];
      minU = p.u < minU ? p.u : minU;
      minV = p.v < minV ? p.v : minV;
      maxU = p.u > maxU ? p.u : maxU;
      maxV = p.v > maxV ? p.v : maxV;
    }
  VertexTableData &table = *_shape.GetData();
  const UVPairF inverse2 = table.uv2.SetRange({minU, minV}, {maxU, maxV});
  table.uv2.Pairs().Resize(n);
  for (int32_t v = 0; v < n; v++)
    table.uv2.Set(v, inverse2, vertexPairs[v].u, vertexPairs[v].v);

  // Faces that disagree with the pair kept for their vertex get a vertex of their own.
  bool split = false;
  for (int32_t f = 0; f < fileFaces; f++) {
    uint16_t *stored = &_stored[4 * f];
    for (int32_t pos = 0; pos < _storedCount[f]; pos++) {
      const int32_t vertex = stored[pos];
      const UVPairF want = facePairs[4 * f + pos];
      const UVPairF have = vertex < n ? vertexPairs[vertex] : UVPairF{0, 0};
      if (want.u == have.u && want.v == have.v)
        continue;
      const int32_t before = _shape.NVertex();
      const UVPairF uv1 = table.uv.Get(vertex);
      // A copy: the table may grow under the call.
      const Vector3 position = _shape.Pos(vertex);
      const int32_t added =
          _shape.FindOrAddVertex(position, _shape.Normal(vertex), _shape.Clip(vertex), _uvInverse,
                                 uv1.u, uv1.v, nullptr, -1, 0.0001f, 0.01f, &want, inverse2);
      if (added < 0)
        continue;
      if (_shape.NVertex() > before)
        InheritVertexData(added, vertex);
      stored[pos] = uint16_t(added);
      split = true;
    }
  }
  if (split) {
    FaceArray list;
    list.Init(_faceSource.Size() > 0 ? _faceSource.Size() : 1, true);
    for (int32_t j = 0; j < _faceSource.Size(); j++) {
      const int32_t source = _faceSource[j];
      list.AddFace(&_stored[4 * source], _storedCount[source]);
    }
    _shape.SetFaces(list);
  }
  table.uv2.Pairs().Compress();
  if (_levelClass & 2)
    table.uv2 = UVSet();
  if (minU < -50 || minV < -50 || maxU > 50 || maxV > 50)
    ReportLog("Warning: Suspicious values in the UV set 1 (minU=%f, minV=%f, maxU=%f, maxV=%f). "
              "The UV set may appear broken because of the compression.",
              double(minU), double(minV), double(maxU), double(maxV));
}
