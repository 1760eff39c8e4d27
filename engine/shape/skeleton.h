// Skeletons: the definition of a skeleton's bones and their hierarchy (`SkeletonSource`, from a
// model configuration class or the binary form inside a binarized model) and the runtime
// skeleton that models and animations share (`Skeleton`: bone names, pivots from a pivots
// model, collision patterns of the move graph). Both live in a global bank each, keyed by
// name, made by InitSkeletonBanks and emptied by ExitSkeletonBanks. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/math/vector3.h"

class ParamEntry;
class SerializeBinStream;

// One bone of a definition and the name of its parent (empty for a root).
struct SkeletonBonePair {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  SharedString bone;
  SharedString parent;
};

class SkeletonSource : public RefCount {
public:
  // Inheritance chains deeper than this are taken for loops.
  static constexpr int32_t MaxInheritanceDepth = 64;

  // Configuration form: the class of that name in the model configuration's "CfgSkeletons"
  // (cfgSkeletons, may be null), else nothing for a name beginning with "$", else the obsolete
  // global "CfgSkeletons"; then the pivots model and the hierarchy order.
  SkeletonSource(const ParamEntry *cfgSkeletons, const char *name);
  // Binary form: the definition read from the stream (see SerializeBin), then the pivots model.
  SkeletonSource(const char *name, SerializeBinStream &f);
  SkeletonSource(const SkeletonSource &) = delete;
  SkeletonSource &operator=(const SkeletonSource &) = delete;
  ~SkeletonSource() override;

  // The binary form; the stream's version decides what is present ("isDiscrete" byte from 23,
  // the reserved name from 41). Loading builds parents and hierarchy from the pairs as stored;
  // a bone whose parent is not an earlier bone becomes a root. A damaged definition sets error
  // 4 and leaves no bones.
  void SerializeBin(SerializeBinStream &f);

  // Index of the pair whose bone name is exactly the text; -1 when absent.
  int32_t FindBonePair(const char *name) const;

  const RefString &GetName() const { return _name; }
  bool IsDiscrete() const { return _isDiscrete; }
  int32_t NBones() const { return _bones.Size(); }
  const SkeletonBonePair &GetBone(int32_t i) const { return _bones[i]; }
  int32_t GetParent(int32_t bone) const { return _parents[bone]; }
  const RefString &GetReservedName() const { return _reservedName; }
  const RefString &GetPivotsModel() const { return _pivotsModel; }
  // Root count, then the child count of every bone in depth-first order.
  const AutoArray<uint8_t> &GetHierarchy() const { return _hierarchy; }
  // Bone indices in depth-first order (binary definitions only).
  const AutoArray<int32_t> &GetHierarchyOrder() const { return _hierarchyOrder; }

private:
  friend class Skeleton;
  // Reads class D's bones after those of the class it inherits; chain holds the classes being
  // read further up.
  void ReadDefinition(const ParamEntry &definition, const ParamEntry **chain, int32_t depth);
  // Parent indices by name among all bones (configuration form): unknown parents become roots.
  void ComputeParents();
  // Parents, then the depth-first visit: bones into hierarchy order, unreachable ones dropped.
  void BuildHierarchy();
  void ReadPivotsModel();

  RefString _name;
  bool _isDiscrete = false;
  AutoArray<SkeletonBonePair> _bones;
  RefString _reservedName;
  RefString _pivotsModel;
  AutoArray<uint8_t> _hierarchy;
  AutoArray<int32_t> _hierarchyOrder;
  AutoArray<int32_t> _parents;
};

class Skeleton : public RefCount {
public:
  Skeleton() = default;
  // Empty name: an anonymous skeleton (no bones, discrete). Else the source of that name from
  // the source bank (made when missing) is taken.
  explicit Skeleton(const SharedString &name);
  Skeleton(const Skeleton &) = delete;
  Skeleton &operator=(const Skeleton &) = delete;
  ~Skeleton() override;

  // Depth-first walk from node (-1: the virtual root): appends each visited bone's pair to bones
  // (and its index to order when given) and to hierarchy one byte per node with its child
  // count, children in bone-index order. Bones no parent chain links to a root are not visited.
  static void EncodeHierarchy(const SkeletonSource &source, int32_t node,
                              AutoArray<SkeletonBonePair> &bones, AutoArray<uint8_t> &hierarchy,
                              AutoArray<int32_t> *order);

  // Takes the definition's bones and flag, and the pivots of its pivots model.
  void SetSource(SkeletonSource *source);
  // The move graph's collision patterns, read once.
  void LoadCollisionPatterns(const ParamEntry &moveGraph);

  const SharedString &GetName() const { return _name; }
  int32_t NBones() const { return _bones.Size(); }
  const SharedString &GetBoneName(int32_t bone) const { return _bones[bone]; }
  // The parent bone (-1 for a root or without a source).
  int32_t GetParent(int32_t bone) const;
  // Case-insensitive; -1 and "Error: Bone %s doesn't exist in some skeleton " when absent.
  int32_t FindBone(const char *name) const;
  // The bone of that very interned name; -1 without a message.
  int32_t FindBoneShared(const SharedString &name) const;

  // Whether a vertex takes only its first bone.
  bool IsDiscrete() const { return _isDiscrete; }
  SkeletonSource *GetSource() const { return _source; }
  const AutoArray<Vector3> &GetPivots() const { return _pivots; }
  const AutoArray<RefString> &GetCollisionVertexPattern() const { return _collisionVertexPattern; }
  const AutoArray<int32_t> &GetCollisionGeomCompPattern() const {
    return _collisionGeomCompPattern;
  }

private:
  // Tests of blending set pivots without a pivots model.
  friend struct KeyframeTestAccess;
  SharedString _name;
  AutoArray<SharedString> _bones;
  bool _isDiscrete = false;
  Ref<SkeletonSource> _source;
  AutoArray<RefString> _collisionVertexPattern;
  AutoArray<int32_t> _collisionGeomCompPattern;
  AutoArray<Vector3> _pivots;
};

// Sources by exact name.
class SkeletonSourceBank {
public:
  SkeletonSourceBank() = default;
  SkeletonSourceBank(const SkeletonSourceBank &) = delete;
  SkeletonSourceBank &operator=(const SkeletonSourceBank &) = delete;

  SkeletonSource *Find(const char *name) const;
  // The source of that name, built from configuration when missing.
  SkeletonSource *FindOrCreate(const ParamEntry *cfgSkeletons, const char *name);
  // The source of that name; when it exists, the stream's copy is read and dropped.
  SkeletonSource *FindOrCreateBinary(const char *name, SerializeBinStream &f);
  int32_t Size() const { return _items.Size(); }
  void Clear() { _items.Clear(); }

private:
  SkeletonSource *Store(SkeletonSource *source);
  AutoArray<Ref<SkeletonSource>> _items;
};

// Skeletons by interned name.
class SkeletonBank {
public:
  SkeletonBank() = default;
  SkeletonBank(const SkeletonBank &) = delete;
  SkeletonBank &operator=(const SkeletonBank &) = delete;
  virtual ~SkeletonBank() = default;

  // The skeleton of that name, made when missing.
  virtual Skeleton *FindOrCreate(const SharedString &name);
  int32_t Size() const { return _items.Size(); }
  void Clear() { _items.Clear(); }

private:
  AutoArray<Ref<Skeleton>> _items;
};

// Core static order: made before the first model is loaded, emptied at exit.
void InitSkeletonBanks();
void ExitSkeletonBanks();
SkeletonSourceBank *GetSkeletonSourceBank();
// The bank in use (never null): the global bank until another is installed.
SkeletonBank *GetSkeletonBank();
// Installs a bank (not owned; null restores the global one); answers the one installed before
// (null for the global one).
SkeletonBank *SetSkeletonBank(SkeletonBank *bank);
