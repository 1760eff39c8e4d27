// `LocationIndex`: the landscape's quadtree of static locations over one-metre cells. Nodes are
// groups of four slots in one array (a slot holds -1, a node's first slot, or the complement of
// a leaf's index); each leaf, a `LocationsItem`, holds the locations of one cell in the order of
// addition, a location's id being its index there. The tree covers the cells [0, 2^n)^2 and grows
// toward higher cells; cells below 0 or at 2^30 and beyond are refused. Searches allocate
// nothing but the result of `FindInRange`. Distances are horizontal and compared squared with a
// strict limit. Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class Location;
class LocationType;
class Vector3;

// One leaf: the locations of the cell (x, z).
class LocationsItem : public RefCount {
public:
  LocationsItem(int32_t cellX, int32_t cellZ);
  ~LocationsItem() override;

  int32_t x;
  int32_t z;
  // Capacity trimmed to the length after every addition.
  AutoArray<Ref<Location>> locations;
};

class LocationIndex {
public:
  // Cells at or beyond this bound (on either axis) lie outside the tree.
  static constexpr int32_t CellLimit = int32_t(1) << 30;

  LocationIndex();
  ~LocationIndex();
  LocationIndex(const LocationIndex &) = delete;
  LocationIndex &operator=(const LocationIndex &) = delete;

  // Empty: the placeholder leaf, the root slot alone (empty), no free nodes, exponent 0.
  void Clear();
  // Puts the location into the list of the cell of its stored position (floor(v + 0.5) on x and
  // z) and sets its id; one already there keeps its id. A cell outside the tree (or a position
  // that is not finite) is refused with the report line "Location %s at %.1f,%.1f lies outside
  // the location index" and false.
  bool Add(Location *location);
  // Takes the location out of its cell's list and renumbers the rest; whether the cell was found.
  // The leaf stays, even empty.
  bool Remove(Location *location);
  // The location at index id of the list of the cell of (x, z); null for an empty index, a cell
  // without leaf or outside the tree, or an id outside the list.
  Location *Find(float x, float z, int32_t id) const;
  // The nearest location below the squared limit (of the type, or any type for null); of equal
  // distances the first that a depth-first walk in slot order meets (lower x quarter first,
  // then lower z; in a cell, the first of the list). The search itself enters the point's own
  // quarter first and passes over squares beyond the best distance found so far.
  Location *FindNearest(const Vector3 &point, const LocationType *type, float limit2) const;
  // The same among the locations with at least one speech word.
  Location *FindNearestWithSpeech(const Vector3 &point, float limit2) const;
  // The first location of each cell whose type is one of the non-null types and which lies
  // below the squared limit, in walking order (unsorted).
  AutoArray<Ref<Location>> FindInRange(const Vector3 &point, const LocationType *const *types,
                                       int32_t typeCount, float limit2) const;
  // Depth first over the tree: each child of a visited node, in slot order, is entered when
  // test(corner x, corner z, side) is true; the locations of a reached leaf go to visit(location)
  // in list order. The root is not tested.
  template <class Test, class Visit> void ForEach(Test &&test, Visit &&visit) const {
    using TestType = std::remove_cvref_t<Test>;
    using VisitType = std::remove_cvref_t<Visit>;
    ForEachCore(
        [](void *context, int32_t x, int32_t z, int32_t side) -> bool {
          return (*static_cast<TestType *>(context))(x, z, side);
        },
        const_cast<TestType *>(&test),
        [](void *context, Location *location) { (*static_cast<VisitType *>(context))(location); },
        const_cast<VisitType *>(&visit));
  }

  // Inspection for tests and diagnostics.
  int32_t SizeExponent() const { return _sizeExponent; }
  int32_t RootSlot() const { return _slots[0]; }
  int32_t SlotCount() const { return _slots.Size(); }
  int32_t Slot(int32_t index) const { return _slots[index]; }
  // Leaves including the placeholder at 0 (null).
  int32_t LeafCount() const { return _leaves.Size(); }
  LocationsItem *Leaf(int32_t index) const { return _leaves[index].GetRef(); }

  using TestFunction = bool (*)(void *context, int32_t x, int32_t z, int32_t side);
  using VisitFunction = void (*)(void *context, Location *location);
  void ForEachCore(TestFunction test, void *testContext, VisitFunction visit,
                   void *visitContext) const;

private:
  struct Query;

  // The slot index holding the cell's leaf, or -1 (an empty index, a cell beyond the tree, or
  // no leaf of that cell).
  int32_t FindLeafSlot(int32_t x, int32_t z) const;
  int32_t NewNode();
  void Search(Query &query) const;
  void WalkNode(Query &query, int32_t node, int32_t x0, int32_t z0, int32_t side) const;
  void WalkLeaf(Query &query, const LocationsItem &leaf) const;
  void WalkEach(TestFunction test, void *testContext, VisitFunction visit, void *visitContext,
                int32_t node, int32_t x0, int32_t z0, int32_t side) const;

  AutoArray<Ref<LocationsItem>> _leaves;
  // The cell of each leaf beside it, so that searches pass over far cells without reaching
  // their leaves.
  struct LeafCell {
    int32_t x;
    int32_t z;
  };
  AutoArray<LeafCell> _leafCells;
  AutoArray<int32_t> _slots;
  AutoArray<int32_t> _freeNodes;
  int32_t _sizeExponent = 0;
};
