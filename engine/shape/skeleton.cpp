#include "engine/shape/skeleton.h"

namespace {
SkeletonBank BaseSkeletonBank;
SkeletonBank *CurrentSkeletonBank = &BaseSkeletonBank;
} // namespace

int32_t Skeleton::AddBone(const SharedString &name, int32_t parent) {
  _parents.Add(parent);
  return _boneNames.Add(name);
}

int32_t Skeleton::FindBone(const SharedString &name) const {
  for (int32_t i = 0; i < _boneNames.Size(); i++) {
    if (_boneNames[i] == name)
      return i;
  }
  return -1;
}

SkeletonBank *GetSkeletonBank() { return CurrentSkeletonBank; }

SkeletonBank *SetSkeletonBank(SkeletonBank *bank) {
  SkeletonBank *previous = CurrentSkeletonBank;
  CurrentSkeletonBank = bank != nullptr ? bank : &BaseSkeletonBank;
  return previous;
}
