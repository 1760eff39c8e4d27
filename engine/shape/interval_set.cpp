#include "engine/shape/interval_set.h"

#include <algorithm>
#include <cmath>

bool IntervalSet::Contains(int32_t value) const {
  for (const IntervalPair &pair : _pairs)
    if (pair.begin <= value && value < pair.end)
      return true;
  return false;
}

void IntervalSet::Add(int32_t begin, int32_t end) {
  if (begin >= end)
    return;
  int32_t widened = -1;
  for (int32_t i = 0; i < _pairs.Size(); i++) {
    IntervalPair &pair = _pairs[i];
    if (pair.begin <= end && begin <= pair.end) {
      pair.begin = std::min(pair.begin, begin);
      pair.end = std::max(pair.end, end);
      widened = i;
      break;
    }
  }
  if (widened < 0) {
    _pairs.Add(IntervalPair{begin, end});
    return;
  }
  // A widened pair may now reach others: they join it.
  for (int32_t i = _pairs.Size() - 1; i >= 0; i--) {
    if (i == widened)
      continue;
    IntervalPair &target = _pairs[widened];
    const IntervalPair other = _pairs[i];
    if (other.begin <= target.end && target.begin <= other.end) {
      target.begin = std::min(target.begin, other.begin);
      target.end = std::max(target.end, other.end);
      _pairs.Delete(i);
      if (i < widened)
        widened--;
    }
  }
}

void IntervalSet::Remove(int32_t value) {
  for (int32_t i = 0; i < _pairs.Size(); i++) {
    IntervalPair &pair = _pairs[i];
    if (value < pair.begin || value >= pair.end)
      continue;
    if (pair.begin == value)
      pair.begin++;
    else if (pair.end == value + 1)
      pair.end--;
    else {
      const IntervalPair tail{value + 1, pair.end};
      pair.end = value;
      _pairs.Add(tail);
      return;
    }
    if (_pairs[i].begin >= _pairs[i].end)
      _pairs.Delete(i);
    return;
  }
}

int32_t AnimatedTextureFrame(int32_t frames, float phase) {
  if (frames < 2)
    return -1;
  const float k0 = std::rint(float(frames) * phase - 0.5f);
  // Phases far outside 0..1 (or not numbers) show no frame rather than a wrapped guess.
  if (!(k0 >= -float(frames) && k0 < 2.0f * float(frames)))
    return -1;
  int32_t k = int32_t(k0);
  if (k < 0)
    k += frames;
  else if (k >= frames)
    k -= frames;
  return k;
}

bool FitBoneWindow(int32_t start, int32_t size, AutoArray<int32_t> &bones,
                   const AutoArray<int32_t> &levelBones, int32_t &windowLength,
                   AutoArray<int32_t> *positions) {
  const int32_t windowEnd = std::min(start + size, bones.Size());
  auto inWindow = [&](int32_t bone) {
    for (int32_t i = std::max(start, 0); i < windowEnd; i++)
      if (bones[i] == bone)
        return i;
    return -1;
  };
  int32_t missing = 0;
  for (int32_t bone : levelBones)
    if (inWindow(bone) < 0)
      missing++;
  const int32_t room = std::max(start + size - bones.Size(), 0);
  if (missing > room)
    return false;
  if (positions)
    positions->Resize(0);
  int32_t last = start - 1;
  for (int32_t bone : levelBones) {
    int32_t at = inWindow(bone);
    if (at < 0) {
      // Appended bones count as part of the window from now on.
      for (int32_t i = windowEnd; i < bones.Size(); i++)
        if (bones[i] == bone)
          at = i;
      if (at < 0)
        at = bones.Add(bone);
    }
    last = std::max(last, at);
    if (positions)
      positions->Add(at);
  }
  windowLength = last - start + 1;
  return true;
}
