// The index of a model's roadway faces: a loose quadtree over the horizontal (x, z) plane, in
// the model's own coordinates, whose items are the bounding rectangles of the faces. Ground
// queries find the faces under a small rectangle through it. A tree is built once from the
// roadway level and then only read; a rebuild makes a new tree. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

// One roadway face: its x, z bounding rectangle, its byte offset in the level's face list, its
// index in the level (counted over the sections in order) and the index of its section.
struct RoadwayFace {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  float minX = 0;
  float maxX = 0;
  float minZ = 0;
  float maxZ = 0;
  int32_t offset = 0;
  int32_t face = 0;
  int32_t section = 0;
};
static_assert(sizeof(RoadwayFace) == 28);

// How the tree reads the rectangle of an item.
template <class Item> struct OffTreeTraits {
  static float MinX(const Item &item) { return item.minX; }
  static float MaxX(const Item &item) { return item.maxX; }
  static float MinZ(const Item &item) { return item.minZ; }
  static float MaxZ(const Item &item) { return item.maxZ; }
};

// A loose quadtree over the square [originX, originX + size] x [originZ, originZ + size]. The
// children of a node split it in halves on both axes, each half widened by a tenth of the half
// size on both sides; an item sits in the deepest node whose widened region holds it, at most
// MaxDepth levels below the root.
template <class Item, class Traits = OffTreeTraits<Item>> class OffTree {
public:
  static constexpr int32_t MaxDepth = 32;

  OffTree() = default;
  OffTree(const OffTree &) = delete;
  OffTree &operator=(const OffTree &) = delete;
  ~OffTree() { Clear(); }

  // Empties the tree and sets its region.
  void Init(float originX, float originZ, float size) {
    Clear();
    _originX = originX;
    _originZ = originZ;
    _size = size;
  }
  // Frees every node with its items.
  void Clear() {
    Free(_root.children);
    _root.items.Clear();
  }

  void Add(const Item &item) {
    Node *node = &_root;
    float x = _originX, z = _originZ, size = _size;
    for (int32_t depth = 0;; depth++) {
      const float half = size * 0.5f;
      const float margin = Margin(half);
      const float lowX =
          Slack(x - margin, x + half + margin, Traits::MinX(item), Traits::MaxX(item));
      const float upX =
          Slack(x + half - margin, x + size + margin, Traits::MinX(item), Traits::MaxX(item));
      const float lowZ =
          Slack(z - margin, z + half + margin, Traits::MinZ(item), Traits::MaxZ(item));
      const float upZ =
          Slack(z + half - margin, z + size + margin, Traits::MinZ(item), Traits::MaxZ(item));
      const bool upperZ = !(lowZ > upZ);
      const bool upperX = !(lowX > upX);
      if ((upperZ ? upZ : lowZ) < 0 || (upperX ? upX : lowX) < 0 || depth >= MaxDepth) {
        node->items.Add(item);
        return;
      }
      Node *&child = node->children[(upperX ? 2 : 0) + (upperZ ? 1 : 0)];
      if (child == nullptr)
        child = new Node;
      node = child;
      if (upperX)
        x += half;
      if (upperZ)
        z += half;
      size = half;
    }
  }

  // Appends every item whose rectangle overlaps (x1, z1)-(x2, z2) with positive width and depth,
  // node by node (items of a node in insertion order, children lower x lower z, upper x lower
  // z, lower x upper z, upper x upper z).
  void QueryRegion(AutoArray<Item> &out, float x1, float z1, float x2, float z2) const {
    x1 = x1 > _originX ? x1 : _originX;
    z1 = z1 > _originZ ? z1 : _originZ;
    x2 = x2 < _originX + _size ? x2 : _originX + _size;
    z2 = z2 < _originZ + _size ? z2 : _originZ + _size;
    Query(&_root, _originX, _originZ, _size, out, x1, z1, x2, z2);
  }

  float OriginX() const { return _originX; }
  float OriginZ() const { return _originZ; }
  float Size() const { return _size; }
  // The number of stored items, and how many of them sit at the root.
  int32_t ItemCount() const { return Count(&_root); }
  int32_t RootItemCount() const { return _root.items.Size(); }
  // Calls visit(path, depth, item) for every stored item, node by node in query order; path
  // holds the child index taken at each of the depth levels below the root.
  template <class Visit> void ForEachItem(Visit visit) const {
    int8_t path[MaxDepth + 1] = {};
    Walk(&_root, path, 0, visit);
  }

private:
  struct Node {
    Node *children[4] = {nullptr, nullptr, nullptr, nullptr};
    AutoArray<Item> items;
  };

  static float Margin(float half) {
    const float margin = 0.1f * half;
    return margin > FLT_MAX ? FLT_MAX : margin;
  }
  // min(hi - b, a - lo) when [a, b] lies within [lo, hi], else -1.
  static float Slack(float lo, float hi, float a, float b) {
    if (!(a >= lo && b <= hi))
      return -1;
    const float above = hi - b, below = a - lo;
    return above < below ? above : below;
  }
  static bool Overlaps(float lo1, float hi1, float lo2, float hi2) {
    return (hi1 < hi2 ? hi1 : hi2) > (lo1 > lo2 ? lo1 : lo2);
  }
  static void Free(Node *(&children)[4]) {
    for (Node *&child : children) {
      if (child == nullptr)
        continue;
      Free(child->children);
      delete child;
      child = nullptr;
    }
  }
  static int32_t Count(const Node *node) {
    int32_t n = node->items.Size();
    for (const Node *child : node->children)
      if (child != nullptr)
        n += Count(child);
    return n;
  }
  template <class Visit>
  static void Walk(const Node *node, int8_t *path, int32_t depth, Visit &visit) {
    for (const Item &item : node->items)
      visit(static_cast<const int8_t *>(path), depth, item);
    static const int8_t order[4] = {0, 2, 1, 3};
    for (int8_t child : order)
      if (node->children[child] != nullptr) {
        path[depth] = child;
        Walk(node->children[child], path, depth + 1, visit);
      }
  }
  static void Query(const Node *node, float x, float z, float size, AutoArray<Item> &out, float x1,
                    float z1, float x2, float z2) {
    for (const Item &item : node->items)
      if (Overlaps(Traits::MinX(item), Traits::MaxX(item), x1, x2) &&
          Overlaps(Traits::MinZ(item), Traits::MaxZ(item), z1, z2))
        out.Add(item);
    const float half = size * 0.5f;
    const float margin = Margin(half);
    const bool lowX = Overlaps(x - margin, x + half + margin, x1, x2);
    const bool upX = Overlaps(x + half - margin, x + size + margin, x1, x2);
    if (Overlaps(z - margin, z + half + margin, z1, z2)) {
      if (node->children[0] != nullptr && lowX)
        Query(node->children[0], x, z, half, out, x1, z1, x2, z2);
      if (node->children[2] != nullptr && upX)
        Query(node->children[2], x + half, z, half, out, x1, z1, x2, z2);
    }
    if (Overlaps(z + half - margin, z + size + margin, z1, z2)) {
      if (node->children[1] != nullptr && lowX)
        Query(node->children[1], x, z + half, half, out, x1, z1, x2, z2);
      if (node->children[3] != nullptr && upX)
        Query(node->children[3], x + half, z + half, half, out, x1, z1, x2, z2);
    }
  }

  Node _root;
  float _originX = 0;
  float _originZ = 0;
  float _size = 0;
};

// The roadway faces of one model, shared by reference with its holders.
class RoadwayFaces : public RefCount, public OffTree<RoadwayFace> {
public:
  RoadwayFaces() = default;
  ~RoadwayFaces() override;
};
