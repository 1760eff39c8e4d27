// Closing a shadow-volume level. Opposite edges are found through an index of the open edges
// sorted by their two corners, in face and edge order within each pair of corners, so that a
// search sees its candidates in the order a scan over all faces would meet them and the pairing
// (best aligned normal, first found on ties) stays the same while the cost stays linear.
#include <cfloat>
#include <cstdint>
#include <utility>

#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"

namespace {

// Faces with any of these flags take no part: proxy faces, hidden faces and faces that cast
// no shadow.
constexpr uint32_t ShadowSkipFlags = 0x10400020;
constexpr uint32_t ShadowProxyFace = 0x10000000;
constexpr uint32_t ShadowDisabled = 0x20;

// The open edges of the walked triangles, grouped by start corner and, within a group, by end
// corner, each run in face and edge order.
class EdgeIndex {
public:
  // edgeStart/edgeEnd: corners per edge id (3 per face), -1 for edges that take no part.
  void Build(const AutoArray<int32_t> &edgeStart, const AutoArray<int32_t> &edgeEnd,
             int32_t cornerCount) {
    const int32_t n = edgeStart.Size();
    // Stable counting sort by end corner, then by start corner.
    {
      AutoArray<int32_t> byEnd;
      SortBy(edgeEnd, nullptr, cornerCount, byEnd);
      SortBy(edgeStart, &byEnd, cornerCount, _order);
    }
    _groupStart.Resize(cornerCount + 1);
    for (int32_t &g : _groupStart)
      g = 0;
    for (int32_t i = 0; i < n; i++)
      if (edgeStart[i] >= 0)
        _groupStart[edgeStart[i] + 1]++;
    for (int32_t c = 0; c < cornerCount; c++)
      _groupStart[c + 1] += _groupStart[c];
    _end = &edgeEnd;
  }

  // The range [first, last) of _order holding the edges from start to end.
  void Find(int32_t start, int32_t end, int32_t &first, int32_t &last) const {
    first = last = 0;
    if (start < 0 || start + 1 >= _groupStart.Size())
      return;
    int32_t lo = _groupStart[start], hi = _groupStart[start + 1];
    const AutoArray<int32_t> &ends = *_end;
    // Lower bound of the end corner.
    int32_t a = lo, b = hi;
    while (a < b) {
      const int32_t mid = a + (b - a) / 2;
      if (ends[_order[mid]] < end)
        a = mid + 1;
      else
        b = mid;
    }
    first = a;
    b = hi;
    while (a < b) {
      const int32_t mid = a + (b - a) / 2;
      if (ends[_order[mid]] <= end)
        a = mid + 1;
      else
        b = mid;
    }
    last = a;
  }
  int32_t Edge(int32_t i) const { return _order[i]; }

private:
  // The ids of the edges that take part, stably sorted by key (after order, when given).
  static void SortBy(const AutoArray<int32_t> &key, const AutoArray<int32_t> *order,
                     int32_t cornerCount, AutoArray<int32_t> &out) {
    AutoArray<int32_t> start;
    start.Resize(cornerCount + 1);
    for (int32_t &s : start)
      s = 0;
    int32_t used = 0;
    for (int32_t i = 0; i < key.Size(); i++)
      if (key[i] >= 0) {
        start[key[i] + 1]++;
        used++;
      }
    for (int32_t c = 0; c < cornerCount; c++)
      start[c + 1] += start[c];
    out.Resize(used);
    const int32_t count = order ? order->Size() : key.Size();
    for (int32_t j = 0; j < count; j++) {
      const int32_t id = order ? (*order)[j] : j;
      if (key[id] >= 0)
        out[start[key[id]]++] = id;
    }
  }

  AutoArray<int32_t> _order;
  AutoArray<int32_t> _groupStart;
  const AutoArray<int32_t> *_end = nullptr;
};

} // namespace

void Shape::BuildShadowVolume(const LODShape *model, bool unshare, const char *modelName) {
  (void)model;
  const char *name = modelName ? modelName : "";
  for (const NamedSelection &selection : NamedSelections())
    if (selection.SectionsFlag())
      ReportLog("Warning: %s: Selection %s needs a section. The shadow volume may not work well.",
                name, selection.Name().Data() ? selection.Name().Data() : "");
  if (NVertex() > 0 && NUVSets() > 1) {
    ReportLog("Warning: %s: Shadow volume LOD contains 2nd UV set.", name);
    GetData()->uv2 = UVSet();
  }
  if (_faces.Data() == nullptr || NFaces() == 0)
    return;
  if (unshare)
    SplitSharedVertices();

  const int32_t faceCount = NFaces();
  const int32_t vertexCount = NVertex();
  const AutoArray<int16_t> &pointMap = VertexToPoint();
  const bool byPoints = pointMap.Size() > 0;
  // Vertices the map leaves out are corners of their own, numbered after every point.
  const auto corner = [&](int32_t v) -> int32_t {
    if (!byPoints)
      return v;
    if (v < pointMap.Size() && pointMap[v] >= 0)
      return pointMap[v];
    return 0x8000 + v;
  };
  const auto label = [&](int32_t v) -> int32_t {
    return byPoints && v < pointMap.Size() ? pointMap[v] : v;
  };
  const bool pointMessage = PointToVertex().Size() > 0 || vertexCount > 0;

  // The faces of the walk and the corners of the edges of its triangles.
  AutoArray<int32_t> offsets;
  offsets.Realloc(faceCount);
  const AutoArray<FaceProperties> &props = FaceProps();
  AutoArray<int32_t> edgeStart, edgeEnd;
  edgeStart.Resize(3 * faceCount);
  edgeEnd.Resize(3 * faceCount);
  int32_t cornerCount = 1;
  for (int32_t f = 0, offset = 0; f < faceCount; f++, offset = _faces.NextFace(offset)) {
    offsets.Add(offset);
    const Poly face = FaceAt(offset);
    const uint32_t flags = f < props.Size() ? props[f].flags : 0;
    bool walked = (flags & ShadowSkipFlags) == 0 && face.N() == 3;
    for (int32_t i = 0; walked && i < 3; i++)
      walked = face.Vertex(i) < vertexCount;
    for (int32_t e = 0; e < 3; e++) {
      const int32_t start = walked ? corner(face.Vertex((e + 2) % 3)) : -1;
      const int32_t end = walked ? corner(face.Vertex(e)) : -1;
      edgeStart[3 * f + e] = start;
      edgeEnd[3 * f + e] = end;
      cornerCount = start >= cornerCount ? start + 1 : cornerCount;
      cornerCount = end >= cornerCount ? end + 1 : cornerCount;
    }
  }
  EdgeIndex index;
  index.Build(edgeStart, edgeEnd, cornerCount);
  edgeStart.Clear();

  // Per edge the edge it is paired with (-1 while open), and the order of the pairings: twice
  // the pairing's number, plus 1 on the side of the face met in the search. Each paired edge
  // gives its face one triangle (start, the other edge's end, end), in the order of the
  // pairings, the walking side first; an edge paired with itself gives two.
  AutoArray<int32_t> partner, order;
  partner.Resize(3 * faceCount);
  order.Resize(3 * faceCount);
  for (int32_t &p : partner)
    p = -1;
  int32_t pairings = 0, inserted = 0;
  for (int32_t f = 0; f < faceCount; f++) {
    const Poly face = FaceAt(offsets[f]);
    const uint32_t flags = f < props.Size() ? props[f].flags : 0;
    if (flags & ShadowSkipFlags) {
      if ((flags & ShadowDisabled) && !(flags & ShadowProxyFace))
        ReportLog("Warning: %s: Some non proxy polygons doesn't have the 'Enable shadow' "
                  "checked. The geometry might not be closed therefore.",
                  name);
      continue;
    }
    if (face.N() != 3) {
      ReportLog("Error: %s: Shadow polygon doesn't have 3 vertices - it has not been considered.",
                name);
      continue;
    }
    if (edgeEnd[3 * f] < 0)
      continue; // a vertex beyond the table: nothing to pair
    const int32_t v[3] = {face.Vertex(0), face.Vertex(1), face.Vertex(2)};
    if (Pos(v[0]) == Pos(v[1]) || Pos(v[1]) == Pos(v[2]) || Pos(v[0]) == Pos(v[2]))
      ReportLog("Warning: %s: Degenerated triangle found on source triangles (%d,%d,%d)", name,
                label(v[0]), label(v[1]), label(v[2]));
    const Vector3 normal = Normal(v[0]);
    for (int32_t e = 0; e < 3; e++) {
      if (partner[3 * f + e] >= 0)
        continue;
      const int32_t a = v[(e + 2) % 3], b = v[e];
      int32_t first, last;
      index.Find(corner(b), corner(a), first, last);
      int32_t best = -1;
      float bestDot = -FLT_MAX;
      for (int32_t i = first; i < last; i++) {
        const int32_t edge = index.Edge(i);
        if (partner[edge] >= 0)
          continue;
        const float dot = Normal(FaceAt(offsets[edge / 3]).Vertex(0)).Dot(normal);
        if (dot > bestDot) {
          bestDot = dot;
          best = edge;
        }
      }
      if (best < 0) {
        if (pointMessage)
          ReportLog("Error: %s: Opposite edge to P(%d, %d) was not found - shadow geometry is "
                    "not closed.",
                    name, label(a), label(b));
        else
          ReportLog("Error: %s: Opposite edge to V(%d, %d) was not found - shadow geometry is "
                    "not closed.",
                    name, a, b);
        continue;
      }
      partner[3 * f + e] = best;
      partner[best] = 3 * f + e;
      order[3 * f + e] = 2 * pairings;
      if (best != 3 * f + e)
        order[best] = 2 * pairings + 1;
      pairings++;
      inserted += 2;
    }
  }
  if (inserted == 0)
    return; // the rebuilt list would hold the same faces

  const int32_t total = faceCount + inserted;
  // The new list is written in place; the old records stay alive through this reference.
  const Ref<FaceData> old = _faces.Data();
  _faces.Reset(total, true);
  _faces.Data()->flag = old->flag;
  _faceOffsets.Clear();
  AutoArray<FaceProperties> newProps;
  newProps.Realloc(total);
  AutoArray<int32_t> firstNew;
  firstNew.Resize(faceCount + 1);
  AutoArray<uint16_t> record;
  const FaceProperties blank;
  for (int32_t f = 0; f < faceCount; f++) {
    firstNew[f] = newProps.Size();
    const Poly face(old->faces.Data() + offsets[f]);
    record.Resize(face.N());
    for (int32_t i = 0; i < face.N(); i++)
      record[i] = uint16_t(face.Vertex(i));
    _faces.AddFace(record.Data(), face.N());
    newProps.Add(f < props.Size() ? props[f] : blank);
    if (face.N() != 3)
      continue;
    // This face's paired edges in the order of their pairings (at most three: sorted in place).
    int32_t edges[3], count = 0;
    for (int32_t e = 0; e < 3; e++) {
      if (partner[3 * f + e] < 0)
        continue;
      int32_t at = count++;
      for (; at > 0 && order[edges[at - 1]] > order[3 * f + e]; at--)
        edges[at] = edges[at - 1];
      edges[at] = 3 * f + e;
    }
    for (int32_t i = 0; i < count; i++) {
      const int32_t edge = edges[i], other = partner[edge];
      const Poly mate(old->faces.Data() + offsets[other / 3]);
      const uint16_t triangle[3] = {uint16_t(face.Vertex((edge % 3 + 2) % 3)),
                                    uint16_t(mate.Vertex(other % 3)),
                                    uint16_t(face.Vertex(edge % 3))};
      for (int32_t copies = other == edge ? 2 : 1; copies > 0; copies--) {
        _faces.AddFace(triangle, 3);
        newProps.Append();
      }
    }
  }
  firstNew[faceCount] = newProps.Size();
  _faceProperties = std::move(newProps);
  if (_planes.Size() > 0) {
    _planes.Clear();
    _planesValid = false;
  }

  // Selections follow their faces: each old face's copy and its triangles, ascending. Face
  // indices past the 16-bit range cannot be named and are left out.
  AutoArray<uint8_t> member;
  AutoArray<WeightedPoint> list;
  for (NamedSelection &selection : NamedSelections()) {
    if (selection.Faces().Size() == 0)
      continue;
    member.Resize(faceCount);
    for (uint8_t &m : member)
      m = 0;
    for (int32_t i = 0; i < selection.Faces().Size(); i++) {
      const int32_t f = selection.Faces()[i];
      if (f >= 0 && f < faceCount)
        member[f] = 1;
    }
    list.Resize(0);
    for (int32_t f = 0; f < faceCount; f++) {
      if (!member[f])
        continue;
      const int32_t count = firstNew[f + 1] - firstNew[f];
      for (int32_t j = 0; j < count && firstNew[f] + j <= INT16_MAX; j++) {
        WeightedPoint point;
        point.point = int16_t(firstNew[f] + j);
        list.Add(point);
      }
    }
    selection.Faces() = IndexSelection(list.Data(), list.Size());
  }
}
