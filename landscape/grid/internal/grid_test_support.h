// Test helpers of the grid containers: a structural check of a tree and a flat copy of a grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "landscape/grid/quad_tree_grid.h"

namespace gridtest {

// Checks the tree's invariants: every node's diffCount equals a recount, no node holds 16 equal
// leaves, no node lies below the deepest level. Gives the first fault found, or "".
inline std::string CheckNode(const QuadTreeNode *node, int32_t depth, int32_t deepest) {
  if (depth > deepest)
    return "node below the deepest level";
  int32_t count = 0;
  for (int i = 0; i < 15; i++)
    if (node->IsNode(i) || node->IsNode(i + 1) || node->slots[i] != node->slots[i + 1])
      count++;
  if (count != node->diffCount)
    return "diffCount " + std::to_string(node->diffCount) + " != " + std::to_string(count);
  if (count == 0)
    return "node of 16 equal leaves";
  for (int i = 0; i < 16; i++) {
    if (!node->IsNode(i))
      continue;
    std::string fault = CheckNode(node->Child(i), depth + 1, deepest);
    if (!fault.empty())
      return fault;
  }
  return "";
}

inline std::string CheckTree(const QuadTreeCore &core) {
  if (!core.Root())
    return "";
  return CheckNode(core.Root(), 0, core.Levels() > 0 ? core.Levels() - 1 : 0);
}

} // namespace gridtest
