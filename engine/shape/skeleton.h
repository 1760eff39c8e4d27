// The skeleton a model's levels are bound to, as far as models need it: bone names, the parent
// of each bone and the flag that lets a vertex take only its first bone. Stand-in until the
// skeletons of model animation (engine/animation) replace it with the full record and its
// sources; `SkeletonBank` finds none until then. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"

class Skeleton : public RefCount {
public:
  Skeleton() = default;
  explicit Skeleton(const SharedString &name) : _name(name) {}

  const SharedString &GetName() const { return _name; }
  // Appends a bone; its index. A parent of -1 is a root.
  int32_t AddBone(const SharedString &name, int32_t parent);
  int32_t NBones() const { return _boneNames.Size(); }
  const SharedString &GetBoneName(int32_t bone) const { return _boneNames[bone]; }
  int32_t GetParent(int32_t bone) const { return _parents[bone]; }
  // Index of the bone of that name (names compared as shared texts); -1 when none.
  int32_t FindBone(const SharedString &name) const;

  bool IsOneBone() const { return _oneBone; }
  void SetOneBone(bool oneBone) { _oneBone = oneBone; }

private:
  SharedString _name;
  AutoArray<SharedString> _boneNames;
  AutoArray<int32_t> _parents;
  bool _oneBone = false;
};

// Skeletons by name. Stand-in: finds and makes nothing until the skeleton sources exist.
class SkeletonBank {
public:
  SkeletonBank() = default;
  SkeletonBank(const SkeletonBank &) = delete;
  SkeletonBank &operator=(const SkeletonBank &) = delete;
  virtual ~SkeletonBank() = default;

  // The skeleton of that name, made when missing; null when it cannot be had.
  virtual Skeleton *FindOrCreate(const SharedString &name) { return (void)name, nullptr; }
};

// The bank in use (never null): the base object until another is installed.
SkeletonBank *GetSkeletonBank();
// Installs a bank (not owned; null restores the base object); answers the previous one.
SkeletonBank *SetSkeletonBank(SkeletonBank *bank);
