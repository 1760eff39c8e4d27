#include "script/base/eval_interrupt.h"

EvalTimeInterrupt::EvalTimeInterrupt(float budgetSeconds)
    : IEvalInterrupt(Kind::Time), _budget(budgetSeconds), _start(TimeMicrosecondsNow()) {}
