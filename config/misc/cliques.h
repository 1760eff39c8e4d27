// Clique search: from a square relation among n members (a matrix of bytes, 0 = not related)
// the groups in which every two members are related. Greedy, so not every maximal clique is
// found; members with identical rows always share their cliques. Used by the voice relay to
// group players that hear each other. No state; any thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

// Bytes stored row by row: (row, column) is item row * width + column.
class RelationMatrix {
public:
  RelationMatrix() = default;
  RelationMatrix(int32_t width, int32_t height) { Dim(width, height); }

  // Resizes to width x height, every byte 0. False (and an empty matrix) for a negative size or
  // one beyond 2^31 - 1 bytes.
  bool Dim(int32_t width, int32_t height);
  int32_t GetWidth() const { return _width; }
  int32_t GetHeight() const { return _height; }
  // Unchecked: callers keep row below the height and column below the width.
  uint8_t Get(int32_t row, int32_t column) const { return _items[row * _width + column]; }
  void Set(int32_t row, int32_t column, uint8_t value) { _items[row * _width + column] = value; }
  const uint8_t *Row(int32_t row) const { return _items.Data() + row * _width; }

private:
  int32_t _width = 0;
  int32_t _height = 0;
  AutoArray<uint8_t> _items;
};

// One clique: row indices of the matrix, ascending within each group of identical rows.
using Clique = AutoArray<int32_t>;

// Appends the cliques of the matrix to the result (the caller empties it first). A matrix whose
// height differs from its width gives none and a DebugLog line.
void FindCliques(const RelationMatrix &relation, AutoArray<Clique> &result);
