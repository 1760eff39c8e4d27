// `RunningStat`: minimum, maximum, weighted average and last value of a series of samples
// (latency, bandwidth and desynchronisation per player, the server's load). Plain record.
#pragma once

struct RunningStat {
  float minimum = 3.4028235e38f;
  float maximum = 1.1754944e-38f;
  float weightedSum = 0;
  float totalWeight = 0;
  float last = 0;

  // Back to no samples: the minimum the largest finite float, the maximum the smallest positive
  // normal one, sums and last 0.
  void Reset() { *this = RunningStat(); }
  void Add(float value, float weight = 1.0f) {
    if (value < minimum)
      minimum = value;
    if (value > maximum)
      maximum = value;
    weightedSum += value * weight;
    totalWeight += weight;
    last = value;
  }
  // The weighted average; 0 without weight.
  float Average() const { return totalWeight > 0 ? weightedSum / totalWeight : 0.0f; }
};
