// The question the instruction loop asks at every statement boundary: stop this run now? The
// time-budget answer reads the program's monotonic clock (the core's injectable one); script runs
// that may be suspended use it, synchronous evaluations use EvalDoNotInterrupt. Main thread.
#pragma once

#include <cstdint>

#include "core/log/clock_helpers.h"

class IEvalInterrupt {
public:
  virtual ~IEvalInterrupt() = default;
  // True when the run should stop at the next statement boundary.
  virtual bool ShouldInterrupt() = 0;
};

// Answers yes once the budget, counted from construction, is used up (at once for 0).
class EvalTimeInterrupt final : public IEvalInterrupt {
public:
  explicit EvalTimeInterrupt(float budgetSeconds);
  // One clock read and one comparison.
  bool ShouldInterrupt() override;

private:
  float _budget;
  int64_t _start;
};

// Never interrupts: the evaluation runs to its end.
class EvalDoNotInterrupt final : public IEvalInterrupt {
public:
  bool ShouldInterrupt() override { return false; }
};
