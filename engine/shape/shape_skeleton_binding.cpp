// Skeleton binding of a level being built: sections split so that each is drawn with at most
// the limit of bone matrices, one sub-skeleton map with a window per section, weights rewritten
// to window indices. Loading thread; the level is not shared yet.
#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"

void VertexBoneRef::Normalize() {
  if (count <= 0)
    return;
  if (count == 1) {
    bones[0][1] = 255;
    return;
  }
  const int32_t n = std::min(count, 4);
  int32_t sum = 0;
  for (int32_t i = 0; i < n; i++)
    sum += bones[i][1];
  if (sum == 0) {
    DebugLog("Sum zero");
    return;
  }
  if (sum == 255)
    return;
  int32_t others = 0;
  for (int32_t i = 1; i < n; i++) {
    const float scaled = std::nearbyint(float(bones[i][1]) * 255.0f / float(sum));
    bones[i][1] = uint8_t(std::clamp(int32_t(scaled), 0, 255));
    others += bones[i][1];
  }
  bones[0][1] = uint8_t(std::clamp(255 - others, 0, 255));
}

namespace {

// A section in the making: the properties of the section it comes from, its byte range, its
// window in the sub-skeleton map and the skeleton bones its faces use (no duplicates, in the
// order first used).
struct SubSkeletonSection {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  ShapeSection properties;
  int32_t beg = 0;
  int32_t end = 0;
  int32_t first = 0;
  int32_t count = 0;
  AutoArray<int32_t> bones;
};

using BoneSet = AutoArray<int32_t, MemAllocLocal<int32_t, 128>>;

void AddUnique(BoneSet &set, int32_t bone) {
  if (std::find(set.begin(), set.end(), bone) == set.end())
    set.Add(bone);
}

void CollectRefBones(const VertexBoneRef &ref, BoneSet &all) {
  for (int32_t i = 0; i < ref.count && i < 4; i++)
    AddUnique(all, ref.bones[i][0] == 255 ? -1 : int32_t(ref.bones[i][0]));
}

// Places the record's bones in the map at start, appending the missing ones while the window
// of the limit has room; false when they do not fit.
bool FitSubSkeleton(int32_t start, int32_t limit, AutoArray<int32_t> &map,
                    SubSkeletonSection &record) {
  const int32_t size = map.Size();
  const int32_t room = std::max(0, start + limit - size);
  const int32_t searchEnd = std::min(start + limit, size);
  int32_t largest = start - 1;
  BoneSet fresh;
  for (int32_t bone : record.bones) {
    int32_t found = -1;
    for (int32_t p = start; p < searchEnd; p++)
      if (map[p] == bone) {
        found = p;
        break;
      }
    if (found >= 0) {
      largest = std::max(largest, found);
      continue;
    }
    if (fresh.Size() >= room)
      return false;
    fresh.Add(bone);
  }
  for (int32_t bone : fresh)
    largest = std::max(largest, map.Add(bone));
  record.first = start;
  record.count = largest - start + 1;
  return true;
}

bool SameBones(const VertexBoneRef &a, const VertexBoneRef &b) {
  if (a.count != b.count)
    return false;
  for (int32_t i = 0; i < a.count && i < 4; i++)
    if (a.bones[i][0] != b.bones[i][0])
      return false;
  return true;
}

void SetFaceVertex(FaceArray &faces, int32_t offset, int32_t corner, int32_t vertex) {
  uint8_t *at = faces.Data()->faces.Data() + offset + 2 + 2 * corner;
  at[0] = uint8_t(vertex & 0xFF);
  at[1] = uint8_t((vertex >> 8) & 0xFF);
}

} // namespace

void Shape::MarkUsedBoneTree(const Skeleton &skeleton) {
  const int32_t count = skeleton.NBones();
  AutoArray<uint8_t> used;
  used.Resize(count);
  std::fill(used.begin(), used.end(), uint8_t(0));
  for (int32_t bone : _usedBones)
    for (int32_t b = bone, steps = 0; b >= 0 && b < count && steps < count; steps++) {
      used[b] = 1;
      b = skeleton.GetParent(b);
    }
  // Children in ascending bone order; slot count stands for the virtual root.
  AutoArray<int32_t> firstChild, nextSibling, lastChild;
  firstChild.Resize(count + 1);
  lastChild.Resize(count + 1);
  nextSibling.Resize(count);
  std::fill(firstChild.begin(), firstChild.end(), -1);
  std::fill(lastChild.begin(), lastChild.end(), -1);
  std::fill(nextSibling.begin(), nextSibling.end(), -1);
  for (int32_t b = 0; b < count; b++) {
    if (!used[b])
      continue;
    const int32_t parent = skeleton.GetParent(b);
    const int32_t slot = parent >= 0 && parent < count ? parent : count;
    if (parent >= count)
      continue;
    if (lastChild[slot] < 0)
      firstChild[slot] = b;
    else
      nextSibling[lastChild[slot]] = b;
    lastChild[slot] = b;
  }
  _usedBoneTree.Resize(0);
  _usedBoneTreeBones.Resize(0);
  // An explicit stack: each entry a node and the place of its child-count byte.
  struct Frame {
    int32_t node;
    int32_t placeholder;
    int32_t child;
    int32_t visited;
  };
  AutoArray<Frame> stack;
  stack.Add(Frame{count, _usedBoneTree.Add(uint8_t(255)), firstChild[count], 0});
  while (stack.Size() > 0) {
    Frame &top = stack[stack.Size() - 1];
    if (top.child < 0 || stack.Size() > count + 1) {
      _usedBoneTree[top.placeholder] = uint8_t(top.visited);
      stack.Resize(stack.Size() - 1);
      continue;
    }
    const int32_t child = top.child;
    top.child = nextSibling[child];
    top.visited++;
    const int32_t placeholder = _usedBoneTree.Add(uint8_t(255));
    _usedBoneTreeBones.Add(child);
    stack.Add(Frame{child, placeholder, firstChild[child], 0});
  }
}

void Shape::BindSkeleton(const Skeleton &skeleton, bool shadowVolume, int32_t boneLimit,
                         const LODShape *model, float resolution) {
  const char *modelName = model && model->GetName().Data() ? model->GetName().Data() : "";
  const LevelResolutionText levelName = LevelResolutionName(resolution);
  const int32_t limit = std::max(boneLimit, 1);
  const int32_t boneCount = skeleton.NBones();

  // 1, 2: weights by skeleton bone, and the neighbours of shadow-volume vertices.
  AutoArray<VertexBoneRef> weights;
  AssignBones(skeleton, weights);
  const int32_t vertexCount = NVertex();
  AutoArray<VertexNeighbourInfo> neighbours;
  if (shadowVolume) {
    neighbours.Resize(vertexCount);
    std::fill(neighbours.begin(), neighbours.end(), VertexNeighbourInfo());
    if ((_specialFlags & SectionNotDrawn) == 0 && GetData() != nullptr) {
      for (int32_t s = 0; s < NSections(); s++) {
        const ShapeSection &section = GetSection(s);
        for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
          const Poly face = FaceAt(offset);
          const int32_t n = face.N();
          for (int32_t i = 0; i < n; i++) {
            const int32_t corner = face.Vertex(i);
            const int32_t next = face.Vertex((i + 1) % n);
            const int32_t previous = face.Vertex((i + n - 1) % n);
            if (corner < 0 || corner >= vertexCount || next < 0 || next >= vertexCount ||
                previous < 0 || previous >= vertexCount)
              continue;
            if (Pos(corner) == Pos(next) || Pos(next) == Pos(previous) ||
                Pos(previous) == Pos(corner))
              continue;
            VertexNeighbourInfo &entry = neighbours[corner];
            entry.next = next;
            entry.nextBones = weights[next];
            entry.previous = previous;
            entry.previousBones = weights[previous];
          }
        }
      }
    }
    bool degenerate = false;
    for (VertexNeighbourInfo &entry : neighbours)
      if (entry.next < 0 || entry.previous < 0) {
        entry.next = entry.previous = 0;
        entry.nextBones = entry.previousBones = vertexCount > 0 ? weights[0] : VertexBoneRef();
        degenerate = true;
      }
    if (degenerate)
      ReportLog("Warning: Degenerated faces found in model %s:%s ", modelName, levelName.Text());
  }

  // 3: sections split where a face would bring the bone set beyond the limit.
  AutoArray<SubSkeletonSection> records;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    SubSkeletonSection record;
    record.properties = section;
    record.beg = section.beg;
    for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
      const Poly face = FaceAt(offset);
      BoneSet all;
      for (int32_t k = 0; k < face.N(); k++) {
        const int32_t v = face.Vertex(k);
        if (v < 0 || v >= weights.Size())
          continue;
        CollectRefBones(weights[v], all);
        if (shadowVolume) {
          CollectRefBones(neighbours[v].nextBones, all);
          CollectRefBones(neighbours[v].previousBones, all);
        }
      }
      BoneSet fresh;
      for (int32_t bone : all)
        if (std::find(record.bones.begin(), record.bones.end(), bone) == record.bones.end())
          fresh.Add(bone);
      // A record never ends before its first face: a face beyond the limit by itself stays
      // whole in the record it opens.
      if (limit < record.bones.Size() + fresh.Size() && offset > record.beg) {
        record.end = offset;
        records.Add(record);
        record.beg = offset;
        record.bones.Resize(0);
        for (int32_t bone : all)
          record.bones.Add(bone);
      } else {
        for (int32_t bone : fresh)
          record.bones.Add(bone);
      }
    }
    record.end = section.end;
    records.Add(record);
  }

  // 4: the selection of every bone.
  AutoArray<int32_t> boneSelection;
  boneSelection.Resize(boneCount);
  for (int32_t b = boneCount - 1; b >= 0; b--)
    boneSelection[b] = FindNamedSelection(skeleton.GetBoneName(b).Data());

  // 5: the map, window by window. A record that needs more bones than the limit fits no
  // window: it gets one of its own at the end of the map, so that all its weights find an
  // index, and the level says so once.
  AutoArray<int32_t> &map = _usedBones;
  map.Resize(0);
  int32_t windowStart = 0, windowSize = 0;
  bool warned = false;
  for (int32_t r = 0; r < records.Size(); r++) {
    SubSkeletonSection &record = records[r];
    if (record.bones.Size() > limit) {
      if (!warned)
        ReportLog("Warning: %s:%s: section uses %d bones, limit %d", modelName, levelName.Text(),
                  record.bones.Size(), limit);
      warned = true;
      FitSubSkeleton(map.Size(), record.bones.Size(), map, record);
      continue;
    }
    if (FitSubSkeleton(windowStart, limit, map, record)) {
      if (record.count > windowSize) {
        windowSize = record.count;
        for (int32_t j = r - 1; j >= 0 && records[j].first == windowStart; j--)
          records[j].count = windowSize;
      } else {
        record.count = windowSize;
      }
      continue;
    }
    for (int32_t start = 0; start <= map.Size(); start++)
      if (FitSubSkeleton(start, limit, map, record)) {
        windowStart = start;
        windowSize = record.count;
        break;
      }
  }

  // 6: bones with a selection of their own that no face uses still get an index (not those
  // refused as weights above).
  for (int32_t b = 0; b < boneCount && b < 255; b++)
    if (boneSelection[b] >= 0 && NamedSel(boneSelection[b]).Size() > 0 &&
        std::find(map.begin(), map.end(), b) == map.end())
      map.Add(b);

  // 7: the reverse map and the tree of used bones.
  _boneSubSkeletons.Resize(0);
  _boneSubSkeletons.Resize(boneCount);
  for (int32_t p = 0; p < map.Size(); p++)
    if (map[p] >= 0 && map[p] < boneCount)
      _boneSubSkeletons[map[p]].Add(p);
  MarkUsedBoneTree(skeleton);

  // 8: the records become the sections.
  _faces.SetSections(FaceArray());
  for (const SubSkeletonSection &record : records) {
    ShapeSection section(record.properties);
    section.beg = record.beg;
    section.end = record.end;
    section.engineWords[0] = uint32_t(record.first);
    section.engineWords[1] = uint32_t(record.count);
    _faces.AppendSection(section);
  }
  _faceOffsets.Clear();

  VertexTableData *data = GetData();
  if (data == nullptr)
    return;
  // Weights into a window [first, last] (any index of the bone without a window): the first
  // index of the bone's reverse list there. A bone without one, or an index no byte can hold,
  // is stored as 255 (no bone).
  auto reindex = [&](const VertexBoneRef &source, int32_t first, int32_t last) {
    VertexBoneRef out = source;
    for (int32_t i = 0; i < source.count && i < 4; i++) {
      const int32_t bone = source.bones[i][0];
      int32_t found = -1;
      if (bone < _boneSubSkeletons.Size())
        for (int32_t sub : _boneSubSkeletons[bone])
          if (sub >= first && sub <= last) {
            found = sub;
            break;
          }
      if (found >= 255) {
        ReportLog("SubSkeletonIndex: %d", found);
        DebugLog("Error: SubSkeletonIndex out of bounds");
        found = -1;
      }
      out.bones[i][0] = uint8_t(found < 0 ? 255 : found);
    }
    return out;
  };
  auto reindexNeighbours = [&](const VertexNeighbourInfo &source, int32_t first, int32_t last) {
    ShadowNeighbours out;
    out.vertexA = int16_t(source.next);
    out.bonesA = reindex(source.nextBones, first, last);
    out.vertexB = int16_t(source.previous);
    out.bonesB = reindex(source.previousBones, first, last);
    return out;
  };

  // 9: every face corner gets its weights in its section's window; a vertex already bound to
  // other indices is shared with an equal copy or copied once more.
  data->boneRefs.Resize(vertexCount);
  if (shadowVolume)
    data->shadowNeighbours.Resize(vertexCount);
  AutoArray<uint8_t> assigned;
  AutoArray<int32_t> chain;
  assigned.Resize(vertexCount);
  chain.Resize(vertexCount);
  std::fill(assigned.begin(), assigned.end(), uint8_t(0));
  std::fill(chain.begin(), chain.end(), -1);
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    const int32_t first = int32_t(section.engineWords[0]);
    const int32_t last = first + int32_t(section.engineWords[1]) - 1;
    for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
      const Poly face = FaceAt(offset);
      for (int32_t k = 0; k < face.N(); k++) {
        const int32_t v = face.Vertex(k);
        if (v < 0 || v >= vertexCount)
          continue;
        const VertexBoneRef result = reindex(weights[v], first, last);
        ShadowNeighbours around;
        if (shadowVolume)
          around = reindexNeighbours(neighbours[v], first, last);
        if (!assigned[v]) {
          data = GetData();
          data->boneRefs[v] = result;
          if (shadowVolume)
            data->shadowNeighbours[v] = around;
          assigned[v] = 1;
          continue;
        }
        int32_t use = -1, tail = v;
        for (int32_t u = v; u >= 0; u = chain[u]) {
          data = GetData();
          const bool same =
              SameBones(data->boneRefs[u], result) &&
              (!shadowVolume || (SameBones(data->shadowNeighbours[u].bonesA, around.bonesA) &&
                                 SameBones(data->shadowNeighbours[u].bonesB, around.bonesB)));
          if (same) {
            use = u;
            break;
          }
          tail = u;
        }
        if (use < 0) {
          use = DuplicateVertex(tail);
          if (use < 0)
            continue; // the table is full: the corner keeps its vertex
          data = GetData();
          data->boneRefs[use] = result;
          if (shadowVolume)
            data->shadowNeighbours[use] = around;
          chain[tail] = use;
          chain.Add(-1);
          assigned.Add(uint8_t(1));
        }
        if (use != v)
          SetFaceVertex(_faces, offset, k, use);
      }
    }
  }

  // 10: vertices no face uses take the first index of each bone; a weight of a bone without
  // an index is dropped.
  data = GetData();
  for (int32_t v = 0; v < vertexCount; v++) {
    if (assigned[v])
      continue;
    VertexBoneRef result = reindex(weights[v], 0, INT32_MAX);
    int32_t kept = 0;
    for (int32_t i = 0; i < result.count && i < 4; i++)
      if (result.bones[i][0] != 255 || (weights[v].bones[i][0] < _boneSubSkeletons.Size() &&
                                        _boneSubSkeletons[weights[v].bones[i][0]].Size() > 0)) {
        result.bones[kept][0] = result.bones[i][0];
        result.bones[kept][1] = result.bones[i][1];
        kept++;
      }
    for (int32_t i = kept; i < 4; i++) {
      result.bones[i][0] = 255;
      result.bones[i][1] = 0;
    }
    result.count = kept;
    data->boneRefs[v] = result;
    if (shadowVolume)
      data->shadowNeighbours[v] = reindexNeighbours(neighbours[v], 0, INT32_MAX);
  }
}
