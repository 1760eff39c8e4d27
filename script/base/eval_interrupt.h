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

  // The kinds below say what they are, so the instruction loop asks them without a virtual
  // call; every other answer is Other.
  enum class Kind : uint8_t { Other, Time, Never };
  Kind GetKind() const { return _kind; }

protected:
  IEvalInterrupt() = default;
  explicit IEvalInterrupt(Kind kind) : _kind(kind) {}

private:
  Kind _kind = Kind::Other;
};

// Answers yes once the budget, counted from construction, is used up (at once for 0).
//
// The clock is read at the first question and then at every ClockEvery-th one; the questions
// between answer no. A run therefore still stops only at a statement boundary and still runs at
// least one statement, and a budget that runs out is seen at most ClockEvery - 1 statements
// after the statement at which a read per statement would have seen it (31 statements: a
// few microseconds of simple statements, far below a frame). Once it has said yes it keeps
// saying yes without reading the clock.
class EvalTimeInterrupt final : public IEvalInterrupt {
public:
  static constexpr int32_t ClockEvery = 32;

  explicit EvalTimeInterrupt(float budgetSeconds);
  // A countdown, and one clock read and comparison every ClockEvery questions.
  bool ShouldInterrupt() override {
    if (_expired)
      return true;
    if (_untilRead > 0) {
      --_untilRead;
      return false;
    }
    _untilRead = ClockEvery - 1;
    _expired = ClockSecondsSince(_start) >= _budget;
    return _expired;
  }

private:
  float _budget;
  int64_t _start;
  int32_t _untilRead = 0;
  bool _expired = false;
};

// Never interrupts: the evaluation runs to its end.
class EvalDoNotInterrupt final : public IEvalInterrupt {
public:
  EvalDoNotInterrupt() : IEvalInterrupt(Kind::Never) {}
  bool ShouldInterrupt() override { return false; }
};
