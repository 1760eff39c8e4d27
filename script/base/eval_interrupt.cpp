#include "script/base/eval_interrupt.h"

EvalTimeInterrupt::EvalTimeInterrupt(float budgetSeconds)
    : _budget(budgetSeconds), _start(TimeMicrosecondsNow()) {}
