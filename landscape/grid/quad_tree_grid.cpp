#include "landscape/grid/quad_tree_grid.h"

#include <algorithm>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"

template class QuadTreeGrid<uint16_t, QuadPacking::Pair>;
template class QuadTreeGrid<uint8_t, QuadPacking::Quad>;
template class QuadTreeGrid<int32_t, QuadPacking::Single>;

namespace {

// Sizes beyond this would push a range past 32-bit coordinates.
constexpr int32_t LargestSize = 1 << 28;

int32_t SignificantBits(int32_t size) {
  int32_t bits = 0;
  for (uint32_t n = static_cast<uint32_t>(size - 1); n != 0; n >>= 1)
    bits++;
  return bits;
}

} // namespace

// Nodes

QuadTreeNode *QuadTreeNode::Allocate() {
  return static_cast<QuadTreeNode *>(
      AllocateChecked(MainAllocator, static_cast<int32_t>(sizeof(QuadTreeNode))));
}

void QuadTreeNode::Release(QuadTreeNode *node, Destroy destroy) {
  node->Free(destroy);
  MainAllocator->Free(node);
}

void QuadTreeNode::Fill(uint64_t slot, bool owning) {
  subtreeMask = 0;
  diffCount = 0;
  if (owning) {
    slots[0] = slot;
    for (int i = 1; i < 16; i++)
      slots[i] = 0;
    // A lone item in slot 0 differs from its neighbour.
    diffCount = slot != 0 ? 1 : 0;
    return;
  }
  for (uint64_t &s : slots)
    s = slot;
}

void QuadTreeNode::SetLeaf(int i, uint64_t slot, Destroy destroy) {
  const auto differs = [this](int j, uint64_t value) { return IsNode(j) || slots[j] != value; };
  if (IsNode(i)) {
    diffCount -= static_cast<uint16_t>((i > 0) + (i < 15));
    Release(Child(i), destroy);
  } else {
    if (i > 0 && differs(i - 1, slots[i]))
      diffCount--;
    if (i < 15 && differs(i + 1, slots[i]))
      diffCount--;
    if (destroy && slots[i] != 0 && slots[i] != slot)
      destroy(slots[i]);
  }
  subtreeMask &= static_cast<uint16_t>(~(1u << i));
  slots[i] = slot;
  if (i > 0 && differs(i - 1, slot))
    diffCount++;
  if (i < 15 && differs(i + 1, slot))
    diffCount++;
}

void QuadTreeNode::SetSubtree(int i, QuadTreeNode *node, Destroy destroy) {
  if (IsNode(i)) {
    Release(Child(i), destroy);
  } else {
    if (i > 0 && !IsNode(i - 1) && slots[i - 1] == slots[i])
      diffCount++;
    if (i < 15 && !IsNode(i + 1) && slots[i + 1] == slots[i])
      diffCount++;
  }
  subtreeMask |= static_cast<uint16_t>(1u << i);
  slots[i] = reinterpret_cast<uintptr_t>(node);
}

void QuadTreeNode::Free(Destroy destroy) {
  for (int i = 0; i < 16; i++) {
    if (IsNode(i))
      Release(Child(i), destroy);
    else if (destroy && slots[i] != 0)
      destroy(slots[i]);
  }
  subtreeMask = 0;
}

// Dimensions and elements

QuadTreeCore::~QuadTreeCore() {
  FreeTree();
  if (_destroy && _slot != 0)
    _destroy(_slot);
}

void QuadTreeCore::FreeTree() {
  if (_root) {
    QuadTreeNode::Release(_root, _destroy);
    _root = nullptr;
  }
}

void QuadTreeCore::Dim(int32_t sizeX, int32_t sizeZ) {
  _sizeX = std::clamp(sizeX, 1, LargestSize);
  _sizeZ = std::clamp(sizeZ, 1, LargestSize);
  const int32_t bx = SignificantBits(_sizeX);
  const int32_t bz = SignificantBits(_sizeZ);
  switch (_packing) {
  case QuadPacking::Single:
    _levels = std::max((bx + 1) / 2, (bz + 1) / 2);
    _logX = _logZ = 2 * _levels;
    break;
  case QuadPacking::Pair:
    _levels = std::max((bz + 1) / 2, bx / 2);
    _logX = 2 * _levels + 1;
    _logZ = 2 * _levels;
    break;
  case QuadPacking::Quad:
    _levels = std::max(bx / 2, bz / 2);
    _logX = _logZ = 2 * _levels + 1;
    break;
  }
  _rangeX = 1 << _logX;
  _rangeZ = 1 << _logZ;
  _shiftX = static_cast<uint32_t>(32 - _logX) & 31;
  _shiftZ = static_cast<uint32_t>(32 - _logZ) & 31;
}

uint64_t QuadTreeCore::ElementOf(uint64_t slot, int32_t x, int32_t z) const {
  switch (_packing) {
  case QuadPacking::Pair:
    return slot >> ((x & 1) << 4) & 0xFFFF;
  case QuadPacking::Quad:
    return slot >> (((z & 1) << 4) + ((x & 1) << 3)) & 0xFF;
  default:
    return slot;
  }
}

uint64_t QuadTreeCore::Replicate(uint64_t element) const {
  switch (_packing) {
  case QuadPacking::Pair:
    return (element & 0xFFFF) * 0x10001;
  case QuadPacking::Quad:
    return (element & 0xFF) * 0x01010101;
  default:
    return element;
  }
}

bool QuadTreeCore::LevelsRemain(int32_t remX, int32_t remZ) const {
  switch (_packing) {
  case QuadPacking::Pair:
    return remX > 1 || remZ > 0;
  case QuadPacking::Quad:
    return remX > 1 || remZ > 1;
  default:
    return remX > 0 || remZ > 0;
  }
}

// Changing cells

namespace {

uint64_t ReplaceElement(QuadPacking packing, uint64_t slot, int32_t x, int32_t z,
                        uint64_t element) {
  int shift = 0;
  uint64_t mask = ~uint64_t(0);
  if (packing == QuadPacking::Pair) {
    shift = (x & 1) << 4;
    mask = 0xFFFF;
  } else if (packing == QuadPacking::Quad) {
    shift = ((z & 1) << 4) + ((x & 1) << 3);
    mask = 0xFF;
  }
  return (slot & ~(mask << shift)) | (element & mask) << shift;
}

} // namespace

bool QuadTreeCore::NodeStep(QuadTreeNode *node, int32_t bitsX, int32_t bitsZ, uint64_t element,
                            uint64_t &outSlot, uint32_t sx, uint32_t sz, int32_t x, int32_t z) {
  const int32_t remX = bitsX - 2;
  const int32_t remZ = bitsZ - 2;
  const int i = static_cast<int>(sx >> 30 | (sz >> 30) << 2);
  if (node->IsNode(i)) {
    if (!NodeStep(node->Child(i), remX, remZ, element, outSlot, sx << 2, sz << 2, x, z))
      return false;
  } else {
    const uint64_t slot = node->slots[i];
    if (LevelsRemain(remX, remZ)) {
      QuadTreeNode *child = QuadTreeNode::Allocate();
      child->Fill(slot, _destroy != nullptr);
      node->SetSubtree(i, child, _destroy);
      NodeStep(child, remX, remZ, element, outSlot, sx << 2, sz << 2, x, z);
      return false;
    }
    outSlot = ReplaceElement(_packing, slot, x, z, element);
  }
  node->SetLeaf(i, outSlot, _destroy);
  return node->diffCount == 0;
}

bool QuadTreeCore::Set(int32_t x, int32_t z, uint64_t element) {
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(_rangeX)) {
    ReportLog("x (%d) out of range <0, %d)", x, _rangeX);
    return false;
  }
  if (static_cast<uint32_t>(z) >= static_cast<uint32_t>(_rangeZ)) {
    ReportLog("y (%d) out of range <0, %d)", z, _rangeZ);
    return false;
  }
  // The leaf already holding the element changes nothing (and allocates nothing).
  if (ElementOf(LeafSlot(x, z), x, z) == element)
    return false;
  const uint32_t sx = static_cast<uint32_t>(x) << _shiftX;
  const uint32_t sz = static_cast<uint32_t>(z) << _shiftZ;
  uint64_t outSlot = 0;
  if (!_root) {
    _root = QuadTreeNode::Allocate();
    _root->Fill(_slot, _destroy != nullptr);
    _slot = 0;
    NodeStep(_root, _logX, _logZ, element, outSlot, sx, sz, x, z);
    return true;
  }
  if (NodeStep(_root, _logX, _logZ, element, outSlot, sx, sz, x, z)) {
    FreeTree();
    _slot = outSlot;
  }
  return true;
}

void QuadTreeCore::SetAll(uint64_t slot) {
  FreeTree();
  if (_destroy && _slot != 0 && _slot != slot)
    _destroy(_slot);
  _slot = slot;
}

namespace {

uint64_t OffsetSlot(uint64_t slot, int32_t offset) {
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(slot));
  if (value < 0)
    return slot;
  return static_cast<uint32_t>(value) + static_cast<uint32_t>(offset);
}

void OffsetNode(QuadTreeNode *node, int32_t offset) {
  for (int i = 0; i < 16; i++) {
    if (node->IsNode(i))
      OffsetNode(node->Child(i), offset);
    else
      node->SetLeaf(i, OffsetSlot(node->slots[i], offset), nullptr);
  }
}

void ConvertNode(QuadTreeNode *node, uint32_t (*convert)(uint32_t)) {
  for (int i = 0; i < 16; i++) {
    if (node->IsNode(i))
      ConvertNode(node->Child(i), convert);
    else
      node->SetLeaf(i, convert(static_cast<uint32_t>(node->slots[i])), nullptr);
  }
}

int32_t CountNodes(const QuadTreeNode *node) {
  int32_t count = 1;
  for (int i = 0; i < 16; i++)
    if (node->IsNode(i))
      count += CountNodes(node->Child(i));
  return count;
}

uint64_t FirstElement(const QuadTreeNode *node) {
  while (node->IsNode(0))
    node = node->Child(0);
  return node->slots[0];
}

} // namespace

void QuadTreeCore::OffsetValues(int32_t offset) {
  if (_root)
    OffsetNode(_root, offset);
  else
    SetAll(OffsetSlot(_slot, offset));
}

void QuadTreeCore::ForEachLeaf(uint32_t (*convert)(uint32_t slot)) {
  if (_root)
    ConvertNode(_root, convert);
  else
    SetAll(convert(static_cast<uint32_t>(_slot)));
}

int32_t QuadTreeCore::NodeCount() const { return _root ? CountNodes(_root) : 0; }

int64_t QuadTreeCore::MemoryUsed() const {
  return static_cast<int64_t>(NodeCount()) * static_cast<int64_t>(sizeof(QuadTreeNode));
}

// Tree order

namespace {

// Steps (x, z) inside a square block of `bits` bits; false when it was the block's last cell.
bool NextInBlock(int32_t &x, int32_t &z, int32_t bits) {
  const int32_t side = 1 << bits;
  if (bits <= 2) {
    if (++x < side)
      return true;
    x = 0;
    return ++z < side;
  }
  const int32_t w = 1 << (bits - 2);
  int32_t fx = x & (w - 1), fz = z & (w - 1);
  const int32_t ox = x - fx, oz = z - fz;
  if (NextInBlock(fx, fz, bits - 2)) {
    x = ox + fx;
    z = oz + fz;
    return true;
  }
  x = ox + w;
  if (x < side) {
    z = oz;
    return true;
  }
  x = 0;
  z = oz + w;
  return z < side;
}

} // namespace

void QuadTreeCore::NextCell(int32_t &x, int32_t &z) const {
  if (!NextInBlock(x, z, _logX)) {
    x = _rangeX;
    z = _rangeZ;
  }
}

bool QuadTreeCore::SearchNext(const QuadTreeNode *node, int32_t bits, int32_t limitX,
                              int32_t limitZ, int32_t x, int32_t z, uint64_t &value,
                              uint64_t &next) const {
  const int32_t childBits = bits - 2;
  const int32_t w = 1 << childBits;
  const int i = (x >> childBits) + 4 * (z >> childBits);
  const int32_t lx = x & (w - 1), lz = z & (w - 1);
  if (!node->IsNode(i)) {
    value = node->slots[i];
    if (lx != w - 1 || lz != w - 1) {
      next = value;
      return true;
    }
  } else if (SearchNext(node->Child(i), childBits, w, w, lx, lz, value, next)) {
    return true;
  }
  const int32_t rows = limitZ >> childBits;
  const int32_t columns = limitX >> childBits;
  for (int u = i + 1; u < 16; u++) {
    if (u / 4 >= rows)
      break;
    if (u % 4 >= columns)
      continue;
    next = node->IsNode(u) ? FirstElement(node->Child(u)) : node->slots[u];
    return true;
  }
  return false;
}

bool QuadTreeCore::GetWithNext(int32_t x, int32_t z, uint64_t &value, uint64_t &next) const {
  // Coordinates outside the range have no tree order.
  if (!InRange(x, z))
    return false;
  if (x >= _sizeX - 1 && z >= _sizeZ - 1) {
    value = LeafSlot(x, z);
    return false;
  }
  if (_root)
    return SearchNext(_root, _logX, _sizeX, _sizeZ, x, z, value, next);
  value = _slot;
  int32_t cx = x, cz = z;
  for (;;) {
    NextCell(cx, cz);
    const bool insideX = cx < _sizeX, insideZ = cz < _sizeZ;
    if (insideX == insideZ) {
      if (!insideX)
        return false;
      break;
    }
  }
  next = _slot;
  return true;
}

// The square flags of old world files

uint32_t UpgradeSquareFlagsSlot(uint32_t slot) {
  static constexpr uint32_t Low[4] = {0, 0, 1, 3};
  static constexpr uint32_t High[4] = {0, 1, 2, 3};
  uint32_t result = 0;
  for (int half = 0; half < 2; half++) {
    const uint32_t v = slot >> (16 * half) & 0xFFFF;
    const uint32_t converted = (v & 0xFF9C) | (Low[v & 3] & 3) | (High[v & 3] & 3) << 5;
    result |= converted << (16 * half);
  }
  return result;
}

void UpgradeSquareFlags(QuadTreeGrid<uint16_t, QuadPacking::Pair> &flags) {
  flags.ForEachLeaf(&UpgradeSquareFlagsSlot);
}
