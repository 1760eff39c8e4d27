#include "engine/shape_bank.h"

namespace {
ShapeBank BaseShapeBank;
ShapeBank *CurrentShapeBank = &BaseShapeBank;
} // namespace

ShapeBank *GetShapeBank() { return CurrentShapeBank; }

ShapeBank *SetShapeBank(ShapeBank *bank) {
  ShapeBank *previous = CurrentShapeBank;
  CurrentShapeBank = bank != nullptr ? bank : &BaseShapeBank;
  return previous;
}
