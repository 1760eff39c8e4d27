#include "engine/objects/lock_cache.h"

namespace {

// Visits every non-null field below a node.
template <class Visit> void ForEachField(const QuadTreeNode &node, Visit visit) {
  for (int i = 0; i < 16; ++i) {
    if (node.IsNode(i))
      ForEachField(*node.Child(i), visit);
    else if (node.slots[i] != 0)
      visit(reinterpret_cast<LockField *>(node.slots[i]));
  }
}

} // namespace

LockField::LockField(LockCache *cache, int32_t x, int32_t z)
    : _x(int16_t(x)), _z(int16_t(z)), _cache(cache) {}

LockField::~LockField() {
  if (_cache != nullptr)
    _cache->RemoveField(_x, _z);
}

void LockField::ChangeLock(int32_t x, int32_t z, bool firstKind, bool increase) {
  if ((uint32_t(x) | uint32_t(z)) >= uint32_t(Cells))
    return;
  uint8_t &byte = _counters[z * Cells + x];
  const int shift = firstKind ? 0 : 4;
  const int counter = (byte >> shift) & 0xF;
  if (increase ? counter == 15 : counter == 0)
    return;
  const int changed = increase ? counter + 1 : counter - 1;
  byte = uint8_t((byte & ~(0xF << shift)) | (changed << shift));
}

ILockCache::~ILockCache() = default;

Ref<LockCache> LockCache::Create(int32_t squares) { return new LockCache(squares); }

LockCache::LockCache(int32_t squares)
    : _squares(squares > 0 ? squares : 1), _fineRange(uint32_t(_squares) * LockField::Cells) {
  _fields.Init(_squares, _squares, nullptr);
}

LockCache::~LockCache() {
  const QuadTreeCore &core = _fields.Core();
  if (core.Root() != nullptr)
    ForEachField(*core.Root(), [](LockField *field) { field->_cache = nullptr; });
  else if (LockField *field = _fields.Get(0, 0))
    field->_cache = nullptr;
}

int32_t LockCache::GetLock(int32_t x, int32_t z, bool secondKindOnly) const {
  if (uint32_t(x) >= _fineRange || uint32_t(z) >= _fineRange)
    return 0;
  const LockField *field = _fields.Get(x >> 5, z >> 5);
  return field != nullptr ? field->Read(x & 31, z & 31, secondKindOnly) : 0;
}

Ref<LockField> LockCache::GetField(int32_t x, int32_t z, bool create) {
  if (uint32_t(x) >= uint32_t(_squares) || uint32_t(z) >= uint32_t(_squares))
    return nullptr;
  LockField *field = _fields.Get(x, z);
  if (field == nullptr && create) {
    field = new LockField(this, x, z);
    _fields.Set(x, z, field);
    ++_count;
  }
  return field;
}

void LockCache::RemoveField(int32_t x, int32_t z) {
  // Only a square that lists a field changes, so a stray call cannot drive the count negative.
  if (_fields.Get(x, z) == nullptr)
    return;
  _fields.Set(x, z, nullptr);
  --_count;
}
