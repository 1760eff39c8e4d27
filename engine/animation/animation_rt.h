// Keyframe animations of a skeleton's bones (`AnimationRT`), read from RTM files (absolute bone
// matrices, "RTM_0101" and the older "RTM_0100") or binary BMTR files (compressed transforms
// relative to the parent bone, versions 2 and 3), shared through a bank keyed by file name and
// skeleton. Creating one reads the header, the bone names and phase 0; the further phases come
// while somebody holds a load reference (`LockPhases`), and the animation cache
// (animation_rt_cache.h) keeps recently used ones loaded. Content never ends the program: a
// missing, damaged or unknown file leaves a static animation. Main thread only (reference
// counts and the queued flag change atomically).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/link_bidir.h"
#include "core/containers/llink.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/math/vector3.h"
#include "engine/animation/animation_blend.h"
#include "engine/animation/animation_rt_phases.h"

class AnimationRT;
class AnimationContext;
class AnimationRTCache;
class LODShape;
class Matrix4P;
class QIFStreamB;
class QIStream;
class SerializeBinStream;
class Shape;
class Skeleton;

// The load request and bank key: the file name is compared without case, the skeleton by
// identity; the two flags take no part in the comparison.
struct AnimationRTName {
  RefString name;
  Ref<Skeleton> skeleton;
  // Turn RTM keyframes half a turn about the up axis while reading.
  bool reversed = false;
  // A long BMTR file may keep only a window of phases in memory.
  bool streamingEnabled = false;
};

// The animation's entry in the cache's list of load requests: a next pointer and a flag set by
// an atomic exchange, so an animation is queued at most once.
class AnimationRTLoadRequested {
protected:
  AnimationRT *_nextRequest = nullptr;
  int32_t _queued = 0;

  friend class AnimationRTCache;
};

class AnimationRT : public RemoveLLinks, public TLinkBidir<0>, public AnimationRTLoadRequested {
public:
  // Bytes of an RTM file whose name field counts; byte 32 is taken for a terminator.
  static constexpr int32_t NameField = 32;
  // Bytes asked of the file layer before a non-waiting load reads a file.
  static constexpr int32_t PreloadBytes = 280256;

  // An empty animation: no name, no skeleton, every counter 0.
  AnimationRT();
  // Copies the request and loads the file (phase 0 at least).
  explicit AnimationRT(const AnimationRTName &name);
  AnimationRT(const AnimationRT &) = delete;
  AnimationRT &operator=(const AnimationRT &) = delete;
  ~AnimationRT() override;

  // Opens the file through the bank layer; a missing, empty or refused name logs "Animation %s
  // not found or empty" and makes the animation static (one identity phase per skeleton bone,
  // no bone map, `_phaseCountInFile` 1).
  void LoadFile(const Skeleton *skeleton, const char *name, bool reversed);
  // Reads either format from the stream's position. An unknown or invalid file logs "Bad
  // animation file format in file '%s'." and leaves a static animation (`_phaseCountInFile` 0).
  void Load(QIStream &in, const Skeleton *skeleton, const char *name, bool reversed);
  // The BMTR form from the stream; true when it read without error.
  bool LoadBinary(const Skeleton *skeleton, QIStream &in);
  // The BMTR form in either direction. Saving a streamed store sets error 6 and writes nothing;
  // saving takes the pivot adjustment off the positions again.
  void SerializeBin(const Skeleton *skeleton, SerializeBinStream &f);
  // Writes the BMTR form (all phases locked meanwhile); false when the file cannot be written.
  bool SaveBinary(const Skeleton *skeleton, const char *name);
  bool LoadBinaryFile(const Skeleton *skeleton, const char *name);

  // Takes a load reference; the first one loads the remaining phases (without `wait` only when
  // the file's first bytes are ready) and hands the animation to the cache. Answers the new
  // count; 0 when not loaded.
  int32_t LockPhases(bool wait);
  // Drops a load reference; the last one frees every phase but phase 0. Answers the new count.
  int32_t UnlockPhases();
  // Holders that need every phase of a long animation (more than 3 phases) resident.
  void AddPreload();
  void RemovePreload();
  // Reads the phases after phase 0; false only without `wait` while the file is not ready.
  bool LoadPhases(const Skeleton *skeleton, const char *name, bool wait);
  // Stores the animation in the holder and queues its load request (once).
  void RequestLoad(Ref<AnimationRT> &holder);

  // Looping: a looped animation drops the phases from the first one (index 1 on) whose time
  // exceeds 0.999.
  void SetLooped(bool looped);
  void TrimLoop();
  // Back to phase 0 only (run when the last load reference goes).
  void FreeLoadedPhases();
  // Moves a caller's window of a streamed animation towards the phase of the time.
  void AdvanceWindow(AnimationRTWindow &window, float time, const Skeleton *skeleton);

  // ---- Sampling (animation_rt_sampling.cpp) ----
  // The phases around a time: the earlier is the last phase whose time is at most the time;
  // a looped animation pairs its last phase with phase 0, another clamps at both ends.
  void FindPhases(float time, int32_t &earlier, int32_t &later) const;
  // The nearer of the two phases around the time (the earlier on a tie).
  int32_t FindNearestPhase(float time) const;
  // Queues the animation's loading (once) and appends at most one item sampled at the time:
  // nothing for a weight of 1e-6 or less, an empty bone map, or without phase 0 (then
  // "_phases.Size()==0, name=%s" to the debug log). Bone weights select the weighted list; the
  // window is the caller's of a streamed animation, or null. The caller keeps the animation
  // alive (held by a reference) while the set is used.
  void AddToBlend(AnimationBlendSet &set, float time, float weight, float value,
                  const BlendAnimSelections *boneWeights, const AnimationRTWindow *window,
                  void *context);
  // The level's bone matrices for this animation alone. A weight below 0.01 leaves a filled
  // array as it is and gives an empty one zero matrices; a level without bone tree is left
  // alone.
  template <class Allocator>
  void PrepareMatrices(AutoArray<Matrix4P, Allocator> &matrices, float time, float weight,
                       const Shape *level, const Skeleton *skeleton) {
    if (_phaseCountInFile <= 0 || level == nullptr)
      return;
    if (weight < 0.01f) {
      if (matrices.Size() == 0) {
        matrices.Resize(SubSkeletonSize(*level));
        ZeroMatrices(matrices);
      }
      return;
    }
    if (!HasBoneTree(*level))
      return;
    AnimationBlendSet set;
    AddToBlend(set, time, weight, 1.0f, nullptr, nullptr, nullptr);
    ComputeBoneMatrices(matrices, set, *level, skeleton);
  }
  // The model-space transform of one bone in this animation alone (the identity for an
  // animation without phases).
  Matrix4P GetBoneTransform(float time, int32_t bone);
  // The inverse model-space transform of a bone in phase 0 (entry 0), the last phase (1) or
  // the mean of all phases (2), blended from the item's animation. Cached for the first bone
  // that asks; other bones get theirs computed each time.
  Matrix4P GetReferenceInverse(int32_t entry, const AnimationBlendItem &item,
                               const Skeleton *skeleton, int32_t bone);
  // Kind 2: entry 0 and 1 mixed by the factor; kind 3: entry 2; else, or when an entry is not
  // finite, the identity.
  Matrix4P GetReferenceTransform(int32_t kind, float factor, const AnimationBlendItem &item,
                                 const Skeleton *skeleton, int32_t bone);
  // Skins one level of the shape into the context by this animation at the time. Without the
  // shape's skeleton "Error: Skeleton not available in model %s" and nothing moves; fewer
  // matrices than the level needs log "We shouldn't reach this point" and are padded with
  // identities.
  void AnimateLevel(AnimationContext &context, LODShape &shape, int32_t level, float time);

  int32_t GetStreamedMemory() const { return _phases.GetStreamedMemory(); }
  int32_t GetTransformCount() const { return _phases.GetTransformCount(); }
  // Bytes held by the phase store, the phase times and the bone names.
  double GetMemoryUsed() const override;

  const AutoArray<int32_t> &GetBoneMap() const { return _boneMap; }
  const AnimationRTPhases &GetPhases() const { return _phases; }
  const AutoArray<float> &GetPhaseTimes() const { return _phaseTimes; }
  const AutoArray<SharedString> &GetBoneNames() const { return _boneNames; }
  const Vector3 &GetStep() const { return _step; }
  const RefString &GetName() const { return _name; }
  Skeleton *GetSkeleton() const { return _skeleton; }
  bool IsReversed() const { return _reversed; }
  bool IsDataReversed() const { return _dataReversed; }
  bool IsStreamingEnabled() const { return _streamingEnabled; }
  bool HasStream() const { return _stream != nullptr; }
  int32_t GetLooped() const { return _looped; }
  int32_t GetBinaryVersion() const { return _binaryVersion; }
  bool HasCompressedArrays() const { return _compressedArrays; }
  int32_t GetPreloadCount() const { return _preloadCount; }
  int32_t GetLoadCount() const { return _loadCount; }
  int32_t GetPhaseCountInFile() const { return _phaseCountInFile; }
  bool IsQueued() const { return AtomicRead(&_queued) != 0; }
  bool IsCached() const { return IsLinked(); }

private:
  friend class AnimationRTCache;
  friend struct KeyframeTestAccess;

  // A static animation: one identity phase per skeleton bone, time 0, nothing driven.
  void MakeStatic(const Skeleton *skeleton, int32_t phaseCountInFile);
  // RTM phases: `skip` phases passed over (their matrices still carried), then up to
  // `phaseCount`. `bones` is the header's bone count.
  void ReadPhases(QIStream &in, const Skeleton *skeleton, int32_t bones, int32_t skip,
                  int32_t phaseCount);
  // One RTM phase: time and matrices; header bones the phase lacks keep `carry` (their matrices
  // of the previous phase). Answers the time.
  float ReadRTMPhase(QIStream &in, const Skeleton *skeleton, int32_t bones,
                     BoneTransformArray *phase, Matrix4P *carry, bool &brokenReported);
  static void ZeroMatrices(Array<Matrix4P> &matrices);
  static bool HasBoneTree(const Shape &level);
  // The time of a phase, 0 for an index outside the times.
  float PhaseTime(int32_t phase) const;
  // The transforms of one phase through the phase store.
  const BoneTransformArray *PhaseTransforms(int32_t phase) const;
  // The reference inverse of an entry, computed.
  Matrix4P ComputeReferenceInverse(int32_t entry, const AnimationBlendItem &item,
                                   const Skeleton *skeleton, int32_t bone);
  // Allocates the block of three reference inverses, each marked as not computed.
  void EnsureReferenceInverses();

  // Opens `_stream` on the file for later window reads; dropped when it fails or is empty.
  void OpenStream();
  void CloseStream();

  AutoArray<int32_t> _boneMap;
  AnimationRTPhases _phases;
  AutoArray<float> _phaseTimes;
  QIFStreamB *_stream = nullptr;
  Vector3 _step;
  AutoArray<SharedString> _boneNames;
  RefString _name;
  Ref<Skeleton> _skeleton;
  bool _reversed = false;
  bool _streamingEnabled = false;
  int32_t _looped = -1;
  bool _dataReversed = false;
  int8_t _binaryVersion = 0;
  bool _compressedArrays = false;
  int32_t _preloadCount = 0;
  int32_t _loadCount = 0;
  int32_t _phaseCountInFile = 0;
  Matrix4P *_referenceInverses = nullptr;
  // The bone whose transforms the block holds, -1 before the first.
  int32_t _referenceBone = -1;
  // Bytes the cache counted when it took the animation; it subtracts exactly these again.
  uint32_t _cachedMemory = 0;
};

// How many of an RTM header's bone names the skeleton knows; -1 when the stream starts with
// neither RTM magic.
int32_t CountKnownBones(QIStream &in, const Skeleton *skeleton, const char *name);

// Animations shared by request: a list of links, reused slots first.
class AnimationRTBank {
public:
  AnimationRTBank() = default;
  AnimationRTBank(const AnimationRTBank &) = delete;
  AnimationRTBank &operator=(const AnimationRTBank &) = delete;

  // The live animation of that name (without case) and skeleton (identity), else a new one.
  Ref<AnimationRT> New(const AnimationRTName &name);
  AnimationRT *Find(const AnimationRTName &name) const;
  int32_t SlotCount() const { return _items.Size(); }
  void Clear() { _items.Clear(); }

private:
  LLinkArray<AnimationRT> _items;
};

// The animations shared by every user; made and dropped with the animation cache
// (InitAnimationRTCache, ExitAnimationRTCache), null outside them. The bank holds links only.
AnimationRTBank *GetAnimationRTBank();

// How animation files are opened: through the bank layer by default. Tests and fuzz targets
// install their own (null restores the default); answers the previous one.
using AnimationFileOpen = void (*)(QIFStreamB &stream, const char *name);
AnimationFileOpen SetAnimationFileOpen(AnimationFileOpen open);
// Opens a confined name with the installed function; false (stream untouched) for a refused one.
bool OpenAnimationFile(QIFStreamB &stream, const char *name);
