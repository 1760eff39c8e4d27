#include "script/base/eval_interrupt.h"

#include "core/log/clock.h"

int64_t TimeMicrosecondsNow() { return TimeMicroseconds(); }

float ClockSecondsSince(int64_t startMicroseconds) {
  return float(double(TimeMicrosecondsNow() - startMicroseconds) * 0.000001);
}

EvalTimeInterrupt::EvalTimeInterrupt(float budgetSeconds)
    : _budget(budgetSeconds), _start(TimeMicrosecondsNow()) {}

bool EvalTimeInterrupt::ShouldInterrupt() { return ClockSecondsSince(_start) >= _budget; }
