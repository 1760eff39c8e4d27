#include "engine/shape/vertex_table.h"

#include <cfloat>
#include <cmath>

#include "engine/engine.h"

double VertexTableData::MemoryEstimate() const {
  return double(sizeof(VertexTableData)) + positions.Capacity() * 12.0 + normals.Capacity() * 4.0 +
         clipFlags.Capacity() * 4.0 + tangents.Capacity() * 8.0 + bytes.Capacity() * 1.0 +
         uv.Pairs().Capacity() * 8.0 + boneRefs.Capacity() * 12.0 +
         shadowNeighbours.Capacity() * 32.0;
}

VertexTable::VertexTable(const VertexTable &other, bool withTangents, bool withBones) : RefCount() {
  if (other._data) {
    VertexTableData *data = new VertexTableData;
    const VertexTableData &src = *other._data;
    data->positions = src.positions;
    data->normals = src.normals;
    data->clipFlags = src.clipFlags;
    data->bytes = src.bytes;
    data->extraVectors = src.extraVectors;
    data->uv = src.uv;
    if (withTangents) {
      data->tangents = src.tangents;
      data->uv2 = src.uv2;
    }
    if (withBones) {
      data->boneRefs = src.boneRefs;
      data->shadowNeighbours = src.shadowNeighbours;
    }
    _data = data;
  }
  _orHints = other._orHints;
  _andHints = other._andHints;
  _nVertex = other._nVertex;
  _min = other._min;
  _max = other._max;
  _boundingCenter = other._boundingCenter;
  _boundingRadius = other._boundingRadius;
  byteFlag = other.byteFlag;
}

VertexTable &VertexTable::operator=(const VertexTable &other) {
  if (this == &other)
    return *this;
  ReleaseData();
  VertexTable copy(other, true, true);
  _data = copy._data;
  _nVertex = copy._nVertex;
  _orHints = copy._orHints;
  _andHints = copy._andHints;
  _min = copy._min;
  _max = copy._max;
  _boundingCenter = copy._boundingCenter;
  _boundingRadius = copy._boundingRadius;
  byteFlag = copy.byteFlag;
  return *this;
}

VertexTable::~VertexTable() {
  ReleaseData();
  delete _savedClipFlags;
  ReleaseVertexBuffer(false);
}

void VertexTable::ReleaseVertexBuffer(bool returnToEngine) {
  if (!_vertexBuffer)
    return;
  _vertexBuffer->OnTableDetached(this);
  if (returnToEngine)
    if (GEngine != nullptr)
      GEngine->DropVertexBuffer(_vertexBuffer);
  _vertexBuffer = nullptr;
}

void VertexTable::GetPositionBox(Vector3 &minimum, Vector3 &maximum) const {
  if (!_data || _data->positions.Size() == 0 || _nVertex <= 0) {
    minimum = maximum = Vector3(0, 0, 0);
    return;
  }
  minimum = maximum = _data->positions[0];
  for (int32_t i = 1; i < _data->positions.Size(); i++) {
    minimum.SetMin(_data->positions[i]);
    maximum.SetMax(_data->positions[i]);
  }
}

double VertexTable::GetMemoryUsed() const { return _data ? _data->MemoryEstimate() : 0.0; }

void VertexTable::EnsureData() {
  if (!_data)
    _data = new VertexTableData;
}

void VertexTable::ReleaseData() {
  _data = nullptr;
  _nVertex = 0;
  _searchCount = 0;
}

void VertexTable::WriteVertex(int32_t i, const Vector3 &position, const Vector3 &normal,
                              int32_t clipFlags, UVPairF uvInverse, float u, float v,
                              const UVPairF *uv2, UVPairF uv2Inverse) {
  VertexTableData &d = *_data;
  d.clipFlags.Set(i) = clipFlags;
  d.positions[i] = position;
  d.normals.Set(i) = PackNormal(&normal);
  d.uv.Set(i, uvInverse, u, v);
  if (uv2) {
    d.uv2.Pairs().Expand();
    if (d.uv2.Size() < _nVertex)
      d.uv2.Pairs().Resize(_nVertex);
    d.uv2.Set(i, uv2Inverse, uv2->u, uv2->v);
  }
}

void VertexTable::Lengthen(int32_t n) {
  VertexTableData &d = *_data;
  d.positions.Resize(n);
  d.normals.Resize(n);
  d.uv.Pairs().Resize(n);
  d.clipFlags.Resize(n);
  _nVertex = n;
}

int32_t VertexTable::AddVertex(const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                               UVPairF uvInverse, float u, float v) {
  EnsureData();
  VertexTableData &d = *_data;
  if (d.positions.Size() >= MaxVertices)
    return -1;
  d.normals.Expand();
  d.uv.Pairs().Expand();
  d.clipFlags.Expand();
  const int32_t index = d.positions.Add(position);
  d.normals.Add(PackNormal(&normal));
  d.uv.Append(uvInverse, u, v);
  d.clipFlags.Add(clipFlags);
  _nVertex = d.positions.Size();
  return index;
}

int32_t VertexTable::AppendVertex(const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                                  UVPairF uvInverse, float u, float v, const TangentPair &tangents,
                                  const Vector3 *extra) {
  EnsureData();
  VertexTableData &d = *_data;
  d.clipFlags.Add(clipFlags);
  d.positions.Add(position);
  d.normals.Add(PackNormal(&normal));
  d.tangents.Add(tangents);
  d.uv.Append(uvInverse, u, v);
  if (extra)
    d.extraVectors.Add(*extra);
  return _nVertex++;
}

bool VertexTable::Matches(int32_t i, const Vector3 &position, const Vector3 &normal,
                          int32_t clipFlags, UVPair pair, const UVPair *pair2,
                          float positionTolerance2, float normalTolerance2) const {
  const VertexTableData &d = *_data;
  if (d.clipFlags[i] != clipFlags || !(d.uv.Pairs()[i] == pair))
    return false;
  if ((d.positions[i] - position).SquareSize() > positionTolerance2)
    return false;
  if ((UnpackNormal(d.normals[i]) - normal).SquareSize() > normalTolerance2)
    return false;
  return !pair2 || d.uv2.Pairs()[i] == *pair2;
}

namespace {

int64_t Cell(float value, float tolerance) {
  const double c = std::floor(double(value) / double(tolerance));
  return c > 1e15 ? int64_t(1e15) : c < -1e15 ? int64_t(-1e15) : int64_t(c);
}

uint32_t CellHash(int64_t x, int64_t y, int64_t z) {
  uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h >> 32);
  return uint32_t(h ^ (h >> 31));
}

} // namespace

// With a point map the lists hold, per model point, the vertices recorded for it in ascending
// order. Without one, chains per hash bucket of the position's cell (twice the tolerance wide).
// Vertices are added as the table grows; anything else that moves vertices starts the lists again.
void VertexTable::CatchUpSearch(const AutoArray<int16_t> *pointMap, float positionTolerance) {
  const VertexTableData &d = *_data;
  const void *key = pointMap;
  if (_searchKey != key || _searchData != _data.GetRef() || _searchTolerance != positionTolerance ||
      _searchCount > d.positions.Size()) {
    _searchKey = key;
    _searchData = _data.GetRef();
    _searchTolerance = positionTolerance;
    _searchCount = 0;
  }
  const int32_t n = d.positions.Size();
  if (_searchCount == 0) {
    _searchHead.Clear();
    _searchTail.Clear();
    _searchNext.Clear();
  }
  if (!pointMap) {
    int32_t buckets = _searchHead.Size();
    if (buckets < 2 * n || buckets == 0) {
      buckets = 1024;
      while (buckets < 4 * n)
        buckets *= 2;
      _searchHead.Resize(buckets);
      for (int32_t &h : _searchHead)
        h = -1;
      _searchCount = 0;
    }
  }
  if (_searchNext.Capacity() < d.positions.Capacity())
    _searchNext.Realloc(d.positions.Capacity());
  _searchNext.Resize(n);
  for (int32_t i = _searchCount; i < n; i++) {
    _searchNext[i] = -1;
    if (pointMap) {
      const int32_t p = i < pointMap->Size() ? (*pointMap)[i] : -1;
      if (p < 0)
        continue;
      if (p >= _searchHead.Size()) {
        const int32_t old = _searchHead.Size();
        _searchHead.Resize(p + 1);
        _searchTail.Resize(p + 1);
        for (int32_t k = old; k <= p; k++)
          _searchHead[k] = _searchTail[k] = -1;
      }
      if (_searchHead[p] < 0)
        _searchHead[p] = i;
      else
        _searchNext[_searchTail[p]] = i;
      _searchTail[p] = i;
    } else {
      const Vector3 &q = d.positions[i];
      const float width = 2 * positionTolerance;
      const uint32_t b = CellHash(Cell(q.x, width), Cell(q.y, width), Cell(q.z, width)) &
                         uint32_t(_searchHead.Size() - 1);
      _searchNext[i] = _searchHead[b];
      _searchHead[b] = i;
    }
  }
  _searchCount = n;
}

int32_t VertexTable::FindOrAddVertex(const Vector3 &position, const Vector3 &normal,
                                     int32_t clipFlags, UVPairF uvInverse, float u, float v,
                                     AutoArray<int16_t> *pointMap, int32_t pointIndex,
                                     float positionTolerance, float normalTolerance,
                                     const UVPairF *uv2, UVPairF uv2Inverse) {
  EnsureData();
  VertexTableData &d = *_data;
  if (pointMap) {
    if (pointIndex < 0 || pointIndex >= MaxVertices)
      return -1;
    if (pointIndex >= _nVertex) {
      const int32_t oldCount = d.positions.Size();
      Lengthen(pointIndex + 1);
      d.clipFlags.Expand();
      d.normals.Expand();
      d.uv.Pairs().Expand();
      if (pointMap->Size() < _nVertex)
        pointMap->Resize(_nVertex);
      for (int32_t k = oldCount; k < _nVertex; k++)
        (*pointMap)[k] = -1;
      WriteVertex(pointIndex, position, normal, clipFlags, uvInverse, u, v, uv2, uv2Inverse);
      return pointIndex;
    }
    if (pointIndex < pointMap->Size() && (*pointMap)[pointIndex] < 0) {
      WriteVertex(pointIndex, position, normal, clipFlags, uvInverse, u, v, uv2, uv2Inverse);
      return pointIndex;
    }
  }
  if (positionTolerance > 0 && normalTolerance > 0 && d.positions.Size() > 0) {
    const UVPair pair = d.uv.Encode(uvInverse, u, v);
    UVPair pair2;
    if (uv2)
      pair2 = d.uv2.Encode(uv2Inverse, uv2->u, uv2->v);
    const float pt2 = positionTolerance * positionTolerance;
    const float nt2 = normalTolerance * normalTolerance;
    CatchUpSearch(pointMap, positionTolerance);
    int32_t best = -1;
    auto consider = [&](int32_t i) {
      if ((best < 0 || i < best) &&
          Matches(i, position, normal, clipFlags, pair, uv2 ? &pair2 : nullptr, pt2, nt2))
        best = i;
    };
    if (pointMap) {
      if (pointIndex < pointMap->Size() && (*pointMap)[pointIndex] == pointIndex)
        consider(pointIndex);
      if (pointIndex < _searchHead.Size())
        for (int32_t i = _searchHead[pointIndex]; i >= 0; i = _searchNext[i])
          if ((*pointMap)[i] == pointIndex) {
            consider(i);
            if (best >= 0 && best <= i)
              break;
          }
    } else {
      // Cells are twice the tolerance wide, so a match lies in the position's own cell or in
      // the neighbour on the side of the nearer cell boundary, per axis: eight cells.
      const float width = 2 * positionTolerance;
      int64_t cells[3][2];
      const float coords[3] = {position.x, position.y, position.z};
      for (int32_t a = 0; a < 3; a++) {
        cells[a][0] = Cell(coords[a], width);
        const double fraction = double(coords[a]) / double(width) - double(cells[a][0]);
        cells[a][1] = cells[a][0] + (fraction < 0.5 ? -1 : 1);
      }
      const uint32_t mask = uint32_t(_searchHead.Size() - 1);
      for (int32_t k = 0; k < 8; k++) {
        const uint32_t b =
            CellHash(cells[0][k & 1], cells[1][(k >> 1) & 1], cells[2][(k >> 2) & 1]) & mask;
        for (int32_t i = _searchHead[b]; i >= 0; i = _searchNext[i])
          consider(i);
      }
    }
    if (best >= 0)
      return best;
  }
  const int32_t index = d.positions.Size();
  if (index >= MaxVertices)
    return -1;
  d.clipFlags.Expand();
  d.normals.Expand();
  d.uv.Pairs().Expand();
  Lengthen(index + 1);
  WriteVertex(index, position, normal, clipFlags, uvInverse, u, v, uv2, uv2Inverse);
  return index;
}

bool VertexTable::Resize(int32_t n) {
  if (n > MaxVertices)
    return false;
  if (n > 0) {
    EnsureData();
    VertexTableData &d = *_data;
    d.positions.Realloc(n);
    d.positions.Resize(n);
    d.normals.Realloc(n);
    d.normals.Resize(n);
    d.uv.Pairs().Realloc(n);
    d.uv.Pairs().Resize(n);
    d.clipFlags.Realloc(n);
    d.clipFlags.Resize(n);
  }
  _nVertex = n > 0 ? n : 0;
  _searchCount = 0;
  return true;
}

bool VertexTable::Init(int32_t n) {
  if (n > MaxVertices)
    return false;
  if (_data) {
    VertexTableData &d = *_data;
    d.positions.Resize(0);
    d.normals.Clear();
    d.uv.Pairs().Clear();
    d.clipFlags.Clear();
    if (d.positions.Capacity() != n)
      d.positions.Clear();
    d.tangents.Clear();
    d.bytes.Clear();
    d.extraVectors.Clear();
    d.uv2.Pairs().SetRun({}, 0);
    d.boneRefs.Clear();
    d.shadowNeighbours.Clear();
  }
  return Resize(n);
}

void VertexTable::Reserve(int32_t n) {
  EnsureData();
  VertexTableData &d = *_data;
  if (d.positions.Capacity() < n)
    d.positions.Realloc(n);
  d.normals.Reserve(n);
  d.uv.Pairs().Reserve(n);
  d.clipFlags.Reserve(n);
  if (d.tangents.Size() > 0 && d.tangents.Capacity() < n)
    d.tangents.Realloc(n);
  if (d.bytes.Size() > 0 && d.bytes.Capacity() < n)
    d.bytes.Realloc(n);
  if (d.extraVectors.Size() > 0 && d.extraVectors.Capacity() < n)
    d.extraVectors.Realloc(n);
}

AutoArray<TangentPair> *VertexTable::ReserveTangents(int32_t n) {
  if (!_data)
    return nullptr;
  if (_data->tangents.Capacity() < n)
    _data->tangents.Realloc(n);
  return &_data->tangents;
}

void VertexTable::ReserveBytes(int32_t n) {
  if (_data && _data->bytes.Capacity() < n)
    _data->bytes.Realloc(n);
}

void VertexTable::ReserveExtraVectors(int32_t n) {
  if (_data && _data->extraVectors.Capacity() < n)
    _data->extraVectors.Realloc(n);
}

void VertexTable::Compact() {
  if (!_data)
    return;
  VertexTableData &d = *_data;
  const bool twoSets = NUVSets() == 2;
  d.positions.Realloc(d.positions.Size());
  d.normals.Compact();
  d.clipFlags.Compact();
  d.tangents.Realloc(d.tangents.Size());
  d.bytes.Realloc(d.bytes.Size());
  d.extraVectors.Realloc(d.extraVectors.Size());
  d.uv.Pairs().Compact();
  d.boneRefs.Realloc(d.boneRefs.Size());
  d.shadowNeighbours.Realloc(d.shadowNeighbours.Size());
  if (twoSets)
    d.uv2.Pairs().Compact();
}

int32_t VertexTable::NUVSets() const {
  return _nVertex > 0 && _data && _data->uv2.Size() == _nVertex ? 2 : 1;
}

bool VertexTable::IsConsistent() const {
  if (!_data)
    return true;
  const VertexTableData &d = *_data;
  return _nVertex == d.clipFlags.Size() && _nVertex == d.positions.Size() &&
         _nVertex == d.normals.Size() && _nVertex == d.uv.Size();
}

void VertexTable::GetBoundingBox(Vector3 &maximum, Vector3 &minimum, bool fromPositions) const {
  if (fromPositions) {
    maximum = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    minimum = {FLT_MAX, FLT_MAX, FLT_MAX};
    if (_data)
      for (const Vector3 &p : _data->positions) {
        minimum = {std::fmin(minimum.x, p.x), std::fmin(minimum.y, p.y), std::fmin(minimum.z, p.z)};
        maximum = {std::fmax(maximum.x, p.x), std::fmax(maximum.y, p.y), std::fmax(maximum.z, p.z)};
      }
  } else {
    maximum = _max;
    minimum = _min;
  }
  if (maximum.x < minimum.x + 0.0001f)
    maximum.x = minimum.x + 0.0001f;
  if (maximum.y < minimum.y + 0.0001f)
    maximum.y = minimum.y + 0.0001f;
  if (maximum.z < minimum.z + 0.0001f)
    maximum.z = minimum.z + 0.0001f;
}

void VertexTable::RecalculateBounds() {
  if (_nVertex <= 0 || !_data || _data->positions.Size() == 0) {
    _min = _max = _boundingCenter = ZeroVector;
    _boundingRadius = 0;
    return;
  }
  const AutoArray<Vector3> &pos = _data->positions;
  _min = _max = pos[0];
  for (const Vector3 &p : pos) {
    _min = {std::fmin(_min.x, p.x), std::fmin(_min.y, p.y), std::fmin(_min.z, p.z)};
    _max = {std::fmax(_max.x, p.x), std::fmax(_max.y, p.y), std::fmax(_max.z, p.z)};
  }
  _boundingCenter = (_min + _max) * 0.5f;
  float radius2 = 0;
  for (const Vector3 &p : pos)
    radius2 = std::fmax(radius2, (p - _boundingCenter).SquareSize());
  _boundingRadius = std::sqrt(radius2);
}

void VertexTable::CopyBounds(const VertexTable &other) {
  _min = other._min;
  _max = other._max;
  _boundingCenter = other._boundingCenter;
  _boundingRadius = other._boundingRadius;
}

void VertexTable::CalculateHints() {
  if (!_data) {
    _orHints = 0;
    _andHints = ClipHintMask;
    return;
  }
  const CompactArray<int32_t> &flags = _data->clipFlags;
  if (flags.IsCompressed()) {
    _orHints = _andHints = flags.Value() & ClipHintMask;
    return;
  }
  if (flags.Size() == 0) {
    _orHints = 0;
    _andHints = ClipHintMask;
    return;
  }
  int32_t orBits = 0, andBits = -1;
  for (int32_t f : flags.Items()) {
    orBits |= f;
    andBits &= f;
  }
  _orHints = orBits & ClipHintMask;
  _andHints = andBits & ClipHintMask;
}

void VertexTable::ChangeClipFlags(int32_t andMask, int32_t orBits) {
  const int32_t newOr = (_orHints & andMask) | orBits;
  const int32_t newAnd = (_andHints & andMask) | orBits;
  if (newOr == _orHints && newAnd == _andHints)
    return;
  _orHints = newOr & ClipHintMask;
  _andHints = newAnd & ClipHintMask;
  if (!_data)
    return;
  CompactArray<int32_t> &flags = _data->clipFlags;
  if (flags.IsCompressed()) {
    flags.SetValue((flags.Value() & andMask) | orBits);
    return;
  }
  for (int32_t i = 0; i < flags.Size(); i++) {
    int32_t &f = flags.Set(i);
    f = (f & andMask) | orBits;
  }
}

void VertexTable::AndClipFlags(int32_t mask) { ChangeClipFlags(mask, 0); }
void VertexTable::OrClipFlags(int32_t bits) { ChangeClipFlags(-1, bits); }
void VertexTable::SetClipFlags(int32_t mask, int32_t bits) { ChangeClipFlags(mask, bits); }
