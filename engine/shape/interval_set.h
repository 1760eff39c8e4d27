// Runs of integer indices as an ordered list of half-open pairs [begin, end), and the frame and
// bone-window rules that level processing shares with the texture and animation code. Plain
// values; one thread at a time.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

struct IntervalPair {
  int32_t begin = 0;
  int32_t end = 0;
};

class IntervalSet {
public:
  // Some pair has begin <= value < end.
  bool Contains(int32_t value) const;
  // Widens the first pair that overlaps or touches [begin, end] to cover it (and joins the
  // pairs that then overlap it); otherwise appends a new pair. An empty run adds nothing.
  void Add(int32_t begin, int32_t end);
  // Removes one value: the pair holding it is split, shrunk or deleted.
  void Remove(int32_t value);
  void Clear() { _pairs.Clear(); }

  int32_t Size() const { return _pairs.Size(); }
  const IntervalPair &operator[](int32_t i) const { return _pairs[i]; }

private:
  AutoArray<IntervalPair> _pairs;
};

// The frame an animated texture of n frames shows at a phase (0..1): n x phase - 0.5 rounded
// to the nearest integer, wrapped once into 0..n-1. -1 for fewer than 2 frames, or a phase
// whose frame lies beyond one wrap (nothing to do).
int32_t AnimatedTextureFrame(int32_t frames, float phase);

// Places a level's bones into the window [start, start + size) of a shared bone list: bones
// already in the window (and in the list) are reused, the others appended while the window
// has room past the list's end (start + size - list length). False, nothing changed, when they
// do not fit. On success windowLength runs from start to the last position used, inclusive, and
// positions (when given) receives each level bone's position in the list.
bool FitBoneWindow(int32_t start, int32_t size, AutoArray<int32_t> &bones,
                   const AutoArray<int32_t> &levelBones, int32_t &windowLength,
                   AutoArray<int32_t> *positions = nullptr);
