// A flat two-dimensional array: one element per cell, stored row by row (cell (x, z) is element
// x + z * dimX). The array owns its elements; element access is unchecked. One thread at a time.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

template <class Type, class Allocator = MemAllocD> class Array2D {
public:
  // Makes the array x by z. The storage is allocated again (capacity exactly x * z) only when
  // the cell count changes. Elements with a destructor are all destroyed and start afresh
  // (null references); plain numbers keep their bytes while the storage stays.
  void Dim(int32_t x, int32_t z) {
    const int32_t count = x * z;
    if (count != _dimX * _dimZ) {
      _data.Clear();
      _data.Realloc(count);
    }
    _dimX = x;
    _dimZ = z;
    _data.Resize(0);
    _data.Resize(count);
  }
  // No cells; the storage is freed.
  void Clear() {
    _dimX = _dimZ = 0;
    _data.Clear();
  }

  int32_t GetXRange() const { return _dimX; }
  int32_t GetYRange() const { return _dimZ; }
  Type &operator()(int32_t x, int32_t z) { return _data[x + z * _dimX]; }
  const Type &operator()(int32_t x, int32_t z) const { return _data[x + z * _dimX]; }
  Type *Data() { return _data.Data(); }
  const Type *Data() const { return _data.Data(); }
  int32_t Size() const { return _data.Size(); }

private:
  AutoArray<Type, Allocator> _data;
  int32_t _dimX = 0;
  int32_t _dimZ = 0;
};
