#include "engine/animation/animation_rt_phases.h"

#include "core/log/frame_functions.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

void ConvertToPivotSpace(BoneTransformArray &transforms, const Skeleton *skeleton,
                         const AutoArray<int32_t> &boneMap, float sign) {
  if (skeleton == nullptr)
    return;
  const AutoArray<Vector3> &pivots = skeleton->GetPivots();
  const int32_t bones = pivots.Size() < boneMap.Size() ? pivots.Size() : boneMap.Size();
  for (int32_t b = 0; b < bones; ++b) {
    const int32_t k = boneMap[b];
    if (k < 0 || k >= transforms.Size())
      continue;
    BoneTransformCompressed &t = transforms[k];
    const Vector3 moved = t.GetOrientation() * pivots[b];
    t.SetPosition(t.GetPosition() + moved * sign);
  }
}

bool AnimationRTPhases::ReadPhase(BoneTransformArray &phase, SerializeBinStream &f,
                                  const Skeleton *skeleton, const AutoArray<int32_t> &boneMap,
                                  int32_t expected) {
  f.TransferArray(phase);
  if (f.GetError() != LSOK)
    return false;
  if (f.IsLoading()) {
    if (expected >= 0 && phase.Size() != expected)
      return false;
    ConvertToPivotSpace(phase, skeleton, boneMap);
  }
  return true;
}

bool AnimationRTPhases::ReadBinaryPhase0(SerializeBinStream &f, const Skeleton *skeleton,
                                         const AutoArray<int32_t> &boneMap, int32_t transforms) {
  if (!ReadPhase(_phase0, f, skeleton, boneMap, transforms)) {
    f.SetError(LSUnsupportedFormat);
    _phase0.Clear();
    _phase0Loaded = false;
    return false;
  }
  _phase0Loaded = true;
  _phaseCount = 1;
  _phaseOffsets.Clear();
  _phaseOffsets.Add(f.GetPos());
  return true;
}

bool AnimationRTPhases::ReadBinary(SerializeBinStream &f, int32_t n, bool streaming,
                                   const Skeleton *skeleton, const AutoArray<int32_t> &boneMap) {
  // Every phase takes at least its 4-byte count: a count the rest of the file cannot hold is
  // refused before the ring and the offsets are sized.
  const QIStream *in = f.GetInput();
  const int32_t start = _phaseOffsets.Size() > 0 ? _phaseOffsets[0] : -1;
  const int64_t remaining = in && start >= 0 ? int64_t(in->GetDataSize()) - start : 0;
  if (!_phase0Loaded || start < 0 || n < 1 || int64_t(n) - 1 > remaining / 4) {
    f.SetError(LSUnsupportedFormat);
    ResetWindow();
    return false;
  }
  _phaseCount = n;
  _windowStart = 0;
  _windowFirst = 1;
  if (_phaseOffsets.Size() != n) {
    const int32_t old = _phaseOffsets.Size();
    _phaseOffsets.Resize(n);
    for (int32_t i = old; i < n; ++i)
      _phaseOffsets[i] = -1;
  }
  f.SeekG(_phaseOffsets[0]);
  int32_t ring = n - 1;
  _streamed = false;
  if (streaming) {
    const int32_t fit = StreamingBudget / PhaseBytes();
    if (fit < ring) {
      _streamed = true;
      ring = fit;
    }
  }
  _window.Resize(ring);
  for (int32_t i = 0; i < ring; ++i) {
    if (!ReadPhase(_window[i], f, skeleton, boneMap, _phase0.Size())) {
      f.SetError(LSUnsupportedFormat);
      ResetWindow();
      return false;
    }
    if (i + 1 < n)
      _phaseOffsets[i + 1] = f.GetPos();
  }
  return true;
}

void AnimationRTPhases::ReadResident(SerializeBinStream &f) {
  static const AutoArray<int32_t> NoMap;
  if (_phase0Loaded)
    ReadPhase(_phase0, f, nullptr, NoMap);
  for (int32_t i = 0; i < _window.Size(); ++i)
    ReadPhase(_window[i], f, nullptr, NoMap);
}

int32_t AnimationRTPhases::Slot(int32_t p, int32_t first, int32_t start, int32_t size) const {
  if (p < first)
    p += _phaseCount;
  return (start + p - first) % size;
}

void AnimationRTPhases::GetPhases(int32_t &earlier, int32_t &later, bool looped,
                                  const AnimationRTWindow *window,
                                  const BoneTransformArray *&earlierPhase,
                                  const BoneTransformArray *&laterPhase) const {
  const bool own = !_streamed || window == nullptr || window->phases.Size() == 0;
  const AutoArray<BoneTransformArray> &ring = own ? _window : window->phases;
  if (ring.Size() == 0) {
    earlier = later = 0;
    earlierPhase = laterPhase = &_phase0;
    return;
  }
  const int32_t first = own ? _windowFirst : window->first;
  const int32_t start = own ? _windowStart : window->start;
  const int32_t c = first;
  int32_t d = c + ring.Size() - 1;
  int32_t e = -1;
  if (d >= _phaseCount) {
    e = d - _phaseCount;
    d = _phaseCount - 1;
  }
  if (earlier < c && earlier > e)
    earlier = 0;
  if (earlier > d)
    earlier = d;
  if (later < c && later != 0 && later > e)
    later = c;
  if (later > d)
    later = looped ? 0 : d;
  // Indices from outside (negative ones included) never reach past the ring.
  auto pick = [&](int32_t p) -> const BoneTransformArray * {
    if (p <= 0 || p >= _phaseCount)
      return &_phase0;
    const int32_t slot = Slot(p, first, start, ring.Size());
    return slot >= 0 && slot < ring.Size() ? &ring[slot] : &_phase0;
  };
  earlierPhase = pick(earlier);
  laterPhase = pick(later);
}

void AnimationRTPhases::AdvanceWindow(SerializeBinStream &f, AnimationRTWindow &window,
                                      int32_t phase, const Skeleton *skeleton,
                                      const AutoArray<int32_t> &boneMap) {
  if (_phaseCount < 2 || _window.Size() == 0)
    return;
  if (window.phases.Size() == 0) {
    window.phases = _window;
    window.start = _windowStart;
    window.first = _windowFirst;
  }
  const int32_t size = window.phases.Size();
  int32_t wanted = phase - 1;
  if (wanted < 1)
    wanted = 1;
  if (wanted > _phaseCount - 1)
    wanted = _phaseCount - 1;
  int32_t cur = window.first;
  QIStream *in = f.GetInput();
  // At most one lap of the animation per call.
  for (int32_t step = 0; cur != wanted && step < _phaseCount; ++step) {
    int32_t next = cur + 1;
    if (next >= _phaseCount)
      next -= _phaseCount;
    int32_t entering = size - 1 + next;
    if (entering >= _phaseCount)
      entering -= _phaseCount;
    BoneTransformArray &slot = window.phases[window.start];
    if (entering == 0) {
      slot = _phase0;
    } else {
      const int32_t off = entering - 1 < _phaseOffsets.Size() ? _phaseOffsets[entering - 1] : -1;
      if (off < 0 || in == nullptr) {
        DebugLog("Bad animation offset");
        return;
      }
      if (!in->PreloadBuffer(nullptr, nullptr, ReadPriority, off, PhaseBytes()))
        return;
      f.SeekG(off);
      BoneTransformArray read;
      if (!ReadPhase(read, f, skeleton, boneMap, _phase0.Size())) {
        // A damaged phase ends the advance as an unknown offset does.
        f.SetError(LSOK);
        DebugLog("Bad animation offset");
        return;
      }
      slot = static_cast<BoneTransformArray &&>(read);
      if (entering < _phaseOffsets.Size())
        _phaseOffsets[entering] = f.GetPos();
    }
    window.start = (window.start + 1) % size;
    window.first = next;
    cur = next;
  }
}

bool AnimationRTPhases::CanAdvanceWindow(const AnimationRTWindow &window) const {
  if (window.phases.Size() == 0)
    return true;
  if (_phaseCount < 1)
    return false;
  int32_t next = window.first + 1;
  if (next >= _phaseCount)
    next -= _phaseCount;
  int32_t entering = next + window.phases.Size() - 1;
  if (entering >= _phaseCount)
    entering -= _phaseCount;
  if (entering == 0)
    return true;
  return entering - 1 < _phaseOffsets.Size() && entering >= 1 && _phaseOffsets[entering - 1] >= 0;
}

void AnimationRTPhases::SetDefaultPose(const Skeleton *skeleton) {
  _phaseOffsets.Clear();
  _window.Clear();
  _windowStart = 0;
  _windowFirst = 1;
  _streamed = false;
  _phase0.Clear();
  _phase0.Resize(skeleton ? skeleton->NBones() : 0);
  for (BoneTransformCompressed &t : _phase0)
    t.SetIdentity();
  _phaseCount = 1;
  _phase0Loaded = true;
}

void AnimationRTPhases::Reset() {
  _phaseOffsets.Clear();
  _window.Clear();
  _windowStart = 0;
  _windowFirst = 1;
  _phaseCount = 0;
  _streamed = false;
  _phase0Loaded = false;
}

void AnimationRTPhases::ResetWindow() {
  _window.Clear();
  _windowStart = 0;
  _windowFirst = 1;
  _streamed = false;
  _phaseCount = _phase0Loaded ? 1 : 0;
}

int32_t AnimationRTPhases::GetStreamedMemory() const {
  if (_window.Size() == 0)
    return 0;
  return _window.Size() * _window[0].Size() * int32_t(sizeof(BoneTransformCompressed));
}

double AnimationRTPhases::GetMemoryUsed() const {
  double bytes = 4.0 * _phaseOffsets.Capacity() + 12.0 * _window.Capacity();
  if (_phase0Loaded)
    bytes += 14.0 * _window.Size() * _phase0.Size();
  return bytes;
}
