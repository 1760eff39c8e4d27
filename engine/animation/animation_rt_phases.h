// The phase store of one keyframe animation: phase 0 always resident once loaded, the further
// phases in a ring that holds all of them or, for long binary files read with streaming, a
// window of consecutive phases within a 256 KiB budget. Callers that play a streamed animation
// keep windows of their own, refilled from the file a phase at a time. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "engine/animation/bone_transform.h"

class SerializeBinStream;
class Skeleton;

using BoneTransformArray = AutoArray<BoneTransformCompressed>;

// A window of consecutive phases: phase arrays, the slot of the oldest phase and its index.
// An empty window stands for the store's own ring.
struct AnimationRTWindow {
  AutoArray<BoneTransformArray> phases;
  int32_t start = 0;
  int32_t first = 1;
};

// Adds R x pivot to the position of every transform of a bone that has a pivot (and subtracts
// it again with `sign` -1, for writing); the quaternion stays.
void ConvertToPivotSpace(BoneTransformArray &transforms, const Skeleton *skeleton,
                         const AutoArray<int32_t> &boneMap, float sign = 1.0f);

class AnimationRTPhases {
public:
  // Phases read with streaming take at most this many bytes (4 + 14 x transforms each).
  static constexpr int32_t StreamingBudget = 262144;
  // Priority of the file layer's readiness requests.
  static constexpr int32_t ReadPriority = 10;

  // Phase 0 (with the pivot conversion), then the offset of phase 1. False (error 4 on the
  // stream) when the data are damaged or the phase does not hold `transforms` items.
  bool ReadBinaryPhase0(SerializeBinStream &f, const Skeleton *skeleton,
                        const AutoArray<int32_t> &boneMap, int32_t transforms);
  // Phases 1 .. n - 1 into the ring, or the first ones that fit the budget when streaming is
  // allowed. False (error 4, phase 0 alone kept) when the file cannot hold them or is damaged.
  bool ReadBinary(SerializeBinStream &f, int32_t n, bool streaming, const Skeleton *skeleton,
                  const AutoArray<int32_t> &boneMap);
  // Phase 0 (when loaded) and every ring entry in order, without pivot conversion.
  void ReadResident(SerializeBinStream &f);
  // One phase: its count and transforms through the array transfer; loading converts to pivot
  // space. False when the stream reports an error or the count is not `expected` (-1: any).
  static bool ReadPhase(BoneTransformArray &phase, SerializeBinStream &f, const Skeleton *skeleton,
                        const AutoArray<int32_t> &boneMap, int32_t expected = -1);

  // The arrays of two phase indices; indices the window does not hold are moved to ones it does
  // (earlier ones to 0, later ones to the window's first phase or end).
  void GetPhases(int32_t &earlier, int32_t &later, bool looped, const AnimationRTWindow *window,
                 const BoneTransformArray *&earlierPhase,
                 const BoneTransformArray *&laterPhase) const;
  // Moves the caller's window forward towards phase - 1, reading the phases whose bytes are
  // available; stops at an unknown offset or a damaged phase ("Bad animation offset").
  void AdvanceWindow(SerializeBinStream &f, AnimationRTWindow &window, int32_t phase,
                     const Skeleton *skeleton, const AutoArray<int32_t> &boneMap);
  bool CanAdvanceWindow(const AnimationRTWindow &window) const;

  // One identity transform per skeleton bone as the only phase.
  void SetDefaultPose(const Skeleton *skeleton);
  void Reset();
  void ResetWindow();

  // Bytes of the ring: ring size x transforms of its first entry x 14.
  int32_t GetStreamedMemory() const;
  int32_t GetTransformCount() const { return _phase0Loaded ? _phase0.Size() : 0; }
  // Number of bones (transforms of phase 0) when loaded, else 0.
  int32_t Size() const { return GetTransformCount(); }
  double GetMemoryUsed() const;

  const AutoArray<int32_t> &GetPhaseOffsets() const { return _phaseOffsets; }
  const BoneTransformArray &GetPhase0() const { return _phase0; }
  const AutoArray<BoneTransformArray> &GetRing() const { return _window; }
  int32_t GetWindowStart() const { return _windowStart; }
  int32_t GetWindowFirst() const { return _windowFirst; }
  int32_t GetPhaseCount() const { return _phaseCount; }
  bool IsStreamed() const { return _streamed; }
  bool IsPhase0Loaded() const { return _phase0Loaded; }

private:
  friend class AnimationRT;
  friend struct KeyframeTestAccess;
  // The slot of phase p in a ring of `size` entries starting at phase `first` in slot `start`.
  int32_t Slot(int32_t p, int32_t first, int32_t start, int32_t size) const;
  // The uncompressed size of one phase in the file.
  int32_t PhaseBytes() const { return 4 + 14 * _phase0.Size(); }

  AutoArray<int32_t> _phaseOffsets;
  BoneTransformArray _phase0;
  AutoArray<BoneTransformArray> _window;
  int32_t _windowStart = 0;
  int32_t _windowFirst = 1;
  int32_t _phaseCount = 0;
  bool _streamed = false;
  bool _phase0Loaded = false;
};
