// Sparse square grids: a tree of 4 x 4-branching nodes whose leaves stand for whole blocks of
// equal cells, so a uniform area costs one leaf and a uniform grid no node at all. A leaf slot
// holds one 32-bit value or pointer, two 16-bit values or four bytes (the packing). The grid owns
// its nodes (from MainAllocator) and, for `Owned` elements, every element and its default.
// No locks: one thread at a time.
//
// The tree code works on raw slots in one non-template core; `QuadTreeGrid` only converts the
// element type and picks the element inside a slot.
#pragma once

#include <cstdint>
#include <type_traits>

class SerializeBinStream;

// How elements share a leaf slot.
enum class QuadPacking : uint8_t {
  Single, // one 32-bit value or one pointer; square grid, side 4^L
  Pair,   // two 16-bit values (even x in the low half); twice as many columns as rows
  Quad,   // four bytes: byte (z & 1) * 2 + (x & 1); square grid, side 2 * 4^L
};

// One tree node. A cell holds a leaf slot (4 bytes of value in the low half for number grids, a
// host pointer for pointer grids) or, when its mask bit is set, a pointer to a child node.
struct QuadTreeNode {
  // Destroys one owned element (null for grids that own none).
  using Destroy = void (*)(uint64_t element);

  uint64_t slots[16]; // child i = cx + 4 * cz
  uint16_t subtreeMask;
  // Neighbour pairs (i, i + 1) in which either side is a node or the two slots differ; 0 exactly
  // when the node holds 16 equal leaves.
  uint16_t diffCount;

  bool IsNode(int i) const { return (subtreeMask >> i & 1) != 0; }
  QuadTreeNode *Child(int i) const { return reinterpret_cast<QuadTreeNode *>(slots[i]); }

  // All 16 slots = slot, no children. With owned elements slot 0 takes the element and the
  // others are null.
  void Fill(uint64_t slot, bool owning);
  // Slot i becomes a leaf; a child node there is freed, an owned element that differs from the
  // new one destroyed.
  void SetLeaf(int i, uint64_t slot, Destroy destroy);
  // Slot i becomes the child node; a node there before is freed. The leaf it replaces is not
  // destroyed (the caller has moved it into the child).
  void SetSubtree(int i, QuadTreeNode *node, Destroy destroy);
  // Frees every child node below, recursively, and destroys the owned elements of this node and
  // below; the node itself stays.
  void Free(Destroy destroy);

  static QuadTreeNode *Allocate();
  // Free, then gives the node back to the allocator.
  static void Release(QuadTreeNode *node, Destroy destroy);
};

// The non-template body of every grid.
class QuadTreeCore {
public:
  QuadTreeCore(QuadPacking packing, QuadTreeNode::Destroy destroy)
      : _destroy(destroy), _packing(packing) {}
  ~QuadTreeCore();
  QuadTreeCore(const QuadTreeCore &) = delete;
  QuadTreeCore &operator=(const QuadTreeCore &) = delete;

  // Dimensions by the packing's rule; sizes below 1 count as 1 (and above 2^28 as 2^28). The
  // tree and the values stay as they are.
  void Dim(int32_t sizeX, int32_t sizeZ);

  bool IsTree() const { return _root != nullptr; }
  bool InRange(int32_t x, int32_t z) const {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(_rangeX) &&
           static_cast<uint32_t>(z) < static_cast<uint32_t>(_rangeZ);
  }
  // The leaf slot of an in-range cell.
  uint64_t LeafSlot(int32_t x, int32_t z) const {
    if (!_root)
      return _slot;
    uint32_t sx = static_cast<uint32_t>(x) << _shiftX;
    uint32_t sz = static_cast<uint32_t>(z) << _shiftZ;
    const QuadTreeNode *node = _root;
    for (;;) {
      const unsigned i = sx >> 30 | (sz >> 30) << 2;
      const uint64_t slot = node->slots[i];
      if (!node->IsNode(static_cast<int>(i)))
        return slot;
      node = reinterpret_cast<const QuadTreeNode *>(slot);
      sx <<= 2;
      sz <<= 2;
    }
  }
  // The element of cell (x, z) inside a slot, by the packing.
  uint64_t ElementOf(uint64_t slot, int32_t x, int32_t z) const;
  // The element replicated into every place of a slot.
  uint64_t Replicate(uint64_t element) const;

  // Gives cell (x, z) the element; reports a cell outside the range ("x (%d) out of range <0,
  // %d)", "y (%d) ...") and changes nothing. True when the element was stored (false when out
  // of range or the cell already held it).
  bool Set(int32_t x, int32_t z, uint64_t element);
  // Drops the tree (destroying owned elements); the grid becomes the single slot.
  void SetAll(uint64_t slot);
  // Adds offset to every 32-bit element that is 0 or more; the tree keeps its shape.
  void OffsetValues(int32_t offset);
  // Steps (x, z) to the next cell in tree order; after the last one (rangeX, rangeZ).
  void NextCell(int32_t &x, int32_t &z) const;
  // value = element of (x, z); next = element of the next cell in tree order inside
  // sizeX x sizeZ; false when there is none.
  bool GetWithNext(int32_t x, int32_t z, uint64_t &value, uint64_t &next) const;
  // Replaces every leaf slot by convert(slot) (32-bit slots).
  void ForEachLeaf(uint32_t (*convert)(uint32_t slot));
  // Loads or saves the packed tree form (32-bit slots). A damaged load sets the stream's error
  // 4 and leaves the grid holding `fallback` in every cell.
  void SerializeBin(SerializeBinStream &stream, uint64_t fallback);

  int32_t SizeX() const { return _sizeX; }
  int32_t SizeZ() const { return _sizeZ; }
  int32_t LogX() const { return _logX; }
  int32_t LogZ() const { return _logZ; }
  int32_t RangeX() const { return _rangeX; }
  int32_t RangeZ() const { return _rangeZ; }
  // Node levels of a full tree.
  int32_t Levels() const { return _levels; }
  const QuadTreeNode *Root() const { return _root; }
  uint64_t InlineSlot() const { return _slot; }
  // Nodes of the tree and their bytes.
  int32_t NodeCount() const;
  int64_t MemoryUsed() const;

private:
  bool LevelsRemain(int32_t remX, int32_t remZ) const;
  bool NodeStep(QuadTreeNode *node, int32_t bitsX, int32_t bitsZ, uint64_t element,
                uint64_t &outSlot, uint32_t sx, uint32_t sz, int32_t x, int32_t z);
  bool SearchNext(const QuadTreeNode *node, int32_t bits, int32_t limitX, int32_t limitZ, int32_t x,
                  int32_t z, uint64_t &value, uint64_t &next) const;
  bool LoadNode(SerializeBinStream &stream, QuadTreeNode *node, int32_t depth);
  void SaveNode(SerializeBinStream &stream, const QuadTreeNode *node) const;
  void FreeTree();

  uint64_t _slot = 0;
  QuadTreeNode *_root = nullptr;
  QuadTreeNode::Destroy _destroy;
  int32_t _sizeX = 1, _sizeZ = 1;
  int32_t _logX = 0, _logZ = 0;
  int32_t _rangeX = 1, _rangeZ = 1;
  int32_t _levels = 0;
  // 32 - log, modulo 32: moves a coordinate's bits to the top of a 32-bit word.
  uint32_t _shiftX = 0, _shiftZ = 0;
  QuadPacking _packing;
};

// Element marker: a grid of `Owned<Item>` holds `Item *` and owns the items (made with new;
// destroyed with delete when replaced, cleared or dropped with the grid).
template <class Item> struct Owned {};

// Conversion of an element type to the raw bits of a slot. (Members that only owning grids have
// are member templates, so that explicit instantiations of number grids leave them out.)
template <class Type> struct QuadElement {
  static_assert(std::is_integral_v<Type> && sizeof(Type) <= 4, "numbers of up to 32 bits");
  using Value = Type;
  static constexpr bool Owning = false;
  static constexpr QuadTreeNode::Destroy DestroyFunction = nullptr;
  static uint64_t ToBits(Type value) { return static_cast<std::make_unsigned_t<Type>>(value); }
  static Type FromBits(uint64_t bits) {
    return static_cast<Type>(static_cast<std::make_unsigned_t<Type>>(bits));
  }
};

// Plain pointers, not owned.
template <class Item> struct QuadElement<Item *> {
  using Value = Item *;
  static constexpr bool Owning = false;
  static constexpr QuadTreeNode::Destroy DestroyFunction = nullptr;
  static uint64_t ToBits(Item *value) { return reinterpret_cast<uintptr_t>(value); }
  static Item *FromBits(uint64_t bits) { return reinterpret_cast<Item *>(bits); }
};

template <class Item> struct QuadElement<Owned<Item>> {
  using Value = Item *;
  static constexpr bool Owning = true;
  static void DestroyItem(uint64_t bits) { delete reinterpret_cast<Item *>(bits); }
  static constexpr QuadTreeNode::Destroy DestroyFunction = &DestroyItem;
  static uint64_t ToBits(Item *value) { return reinterpret_cast<uintptr_t>(value); }
  static Item *FromBits(uint64_t bits) { return reinterpret_cast<Item *>(bits); }
};

template <class Type, QuadPacking Packing = QuadPacking::Single> class QuadTreeGrid {
  using Element = QuadElement<Type>;
  static_assert(Packing == QuadPacking::Single || sizeof(Type) * 2 <= 4,
                "pair and quad grids hold 16-bit or 8-bit numbers");
  static_assert(Packing != QuadPacking::Quad || sizeof(Type) == 1, "quad grids hold bytes");

public:
  using Value = typename Element::Value;

  QuadTreeGrid() : _core(Packing, Element::DestroyFunction) {}
  // Numbers and plain pointers.
  QuadTreeGrid(int32_t sizeX, int32_t sizeZ, Value value) requires(!Element::Owning)
      : _core(Packing, Element::DestroyFunction) {
    Init(sizeX, sizeZ, value);
  }
  ~QuadTreeGrid() {
    if constexpr (Element::Owning) {
      _core.SetAll(0);
      Element::DestroyItem(Element::ToBits(_defaultValue));
    }
  }
  QuadTreeGrid(const QuadTreeGrid &) = delete;
  QuadTreeGrid &operator=(const QuadTreeGrid &) = delete;

  void Dim(int32_t sizeX, int32_t sizeZ) { _core.Dim(sizeX, sizeZ); }
  // Set-up of a grid without a tree: every cell and the default = value.
  void Init(int32_t sizeX, int32_t sizeZ, Value value) requires(!Element::Owning) {
    _core.Dim(sizeX, sizeZ);
    _defaultValue = value;
    _core.SetAll(_core.Replicate(Element::ToBits(value)));
  }
  // Owned elements: the default takes the item (value becomes null); every cell is null.
  template <class Item = Value>
  requires(Element::Owning &&std::is_same_v<Item, Value>) void Init(int32_t sizeX, int32_t sizeZ,
                                                                    Item &value) {
    _core.Dim(sizeX, sizeZ);
    Reset(value);
  }

  // The element of (x, z); the default outside [0, rangeX) x [0, rangeZ).
  Value Get(int32_t x, int32_t z) const {
    if (!_core.InRange(x, z))
      return _defaultValue;
    const uint64_t slot = _core.LeafSlot(x, z);
    if constexpr (Packing == QuadPacking::Single)
      return Element::FromBits(slot);
    else if constexpr (Packing == QuadPacking::Pair)
      return Element::FromBits(slot >> ((x & 1) << 4));
    else
      return Element::FromBits(slot >> (((z & 1) << 4) + ((x & 1) << 3)));
  }
  const Value &GetDefault() const { return _defaultValue; }

  void Set(int32_t x, int32_t z, Value value) requires(!Element::Owning) {
    _core.Set(x, z, Element::ToBits(value));
  }
  // Moves the item in (value becomes null) and destroys the one it replaces; when the cell
  // already holds that item nothing happens and value stays with the caller.
  template <class Item = Value>
  requires(Element::Owning &&std::is_same_v<Item, Value>) void Set(int32_t x, int32_t z,
                                                                   Item &value) {
    if (_core.Set(x, z, Element::ToBits(value)))
      value = nullptr;
  }
  // Every cell = the slot's elements (stored unchanged as one slot).
  void SetAll(uint64_t slot) requires(!Element::Owning) { _core.SetAll(slot); }
  // Default and every cell = value.
  void Reset(Value value) requires(!Element::Owning) {
    _defaultValue = value;
    _core.SetAll(_core.Replicate(Element::ToBits(value)));
  }
  // The default takes the item (destroying the previous default when it differs); every cell
  // becomes null.
  template <class Item = Value>
  requires(Element::Owning &&std::is_same_v<Item, Value>) void Reset(Item &value) {
    if (_defaultValue != value)
      Element::DestroyItem(Element::ToBits(_defaultValue));
    _defaultValue = value;
    value = nullptr;
    _core.SetAll(0);
  }

  void OffsetValues(int32_t offset) requires(std::is_same_v<Type, int32_t>) {
    _core.OffsetValues(offset);
  }
  void NextCell(int32_t &x, int32_t &z) const requires(Packing == QuadPacking::Single) {
    _core.NextCell(x, z);
  }
  bool GetWithNext(int32_t x, int32_t z, Value &value, Value &next) const
      requires(std::is_same_v<Type, int32_t>) {
    uint64_t v = 0, n = 0;
    const bool more = _core.GetWithNext(x, z, v, n);
    value = Element::FromBits(v);
    if (more)
      next = Element::FromBits(n);
    return more;
  }
  // The packed tree form in the stream's direction; a damaged load sets the stream's error 4
  // and leaves the default in every cell.
  void SerializeBin(SerializeBinStream &stream) requires(!std::is_pointer_v<Type> &&
                                                         !Element::Owning) {
    _core.SerializeBin(stream, _core.Replicate(Element::ToBits(_defaultValue)));
  }
  void ForEachLeaf(uint32_t (*convert)(uint32_t slot)) requires(!std::is_pointer_v<Type> &&
                                                                !Element::Owning) {
    _core.ForEachLeaf(convert);
  }

  int32_t SizeX() const { return _core.SizeX(); }
  int32_t SizeZ() const { return _core.SizeZ(); }
  int32_t LogX() const { return _core.LogX(); }
  int32_t LogZ() const { return _core.LogZ(); }
  int32_t RangeX() const { return _core.RangeX(); }
  int32_t RangeZ() const { return _core.RangeZ(); }
  bool IsTree() const { return _core.IsTree(); }
  const QuadTreeCore &Core() const { return _core; }
  // Bytes of the tree's nodes.
  int64_t MemoryUsed() const { return _core.MemoryUsed(); }

private:
  QuadTreeCore _core;
  Value _defaultValue{};
};

// Square flags and texture indexes, environment levels, cell offsets.
extern template class QuadTreeGrid<uint16_t, QuadPacking::Pair>;
extern template class QuadTreeGrid<uint8_t, QuadPacking::Quad>;
extern template class QuadTreeGrid<int32_t, QuadPacking::Single>;

// The square-flags conversion of world files of version 18 and below, on both 16-bit elements
// of a slot: bits 0-1 move to bits 5-6 and become {0, 0, 1, 3}[old] in bits 0-1.
uint32_t UpgradeSquareFlagsSlot(uint32_t slot);
void UpgradeSquareFlags(QuadTreeGrid<uint16_t, QuadPacking::Pair> &flags);
