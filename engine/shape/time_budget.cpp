#include "engine/shape/time_budget.h"

#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"

namespace {

// Shares of the 40 % that form the own budgets (they add to 1.9 and are used as they stand),
// and the caps as shares of the 60 % common budget.
constexpr float OwnShare[TimeBudgetCategories] = {0.25f, 0.25f, 0.1f, 0.4f, 0.3f, 0.1f, 0.1f, 0.4f};
constexpr float CapShare[TimeBudgetCategories] = {0.8f, 0.7f, 0.5f, 0.9f, 0.9f, 0.8f, 0.25f, 0.9f};

TimeBudget GTimeBudget;

bool ValidCategory(int32_t category) { return category >= 0 && category < TimeBudgetCategories; }

} // namespace

TimeBudget &GlobalTimeBudget() { return GTimeBudget; }

void InitTimeBudget() {
  GTimeBudget.openScope = nullptr;
  GTimeBudget.Reset(0);
}

void TimeBudget::Reset(float totalSeconds) {
  for (int32_t i = 0; i < TimeBudgetCategories; ++i) {
    spent[i] = 0;
    ownLeft[i] = ownGiven[i] = totalSeconds * 0.4f * OwnShare[i];
    capLeft[i] = totalSeconds * 0.6f * CapShare[i];
  }
  commonLeft = commonGiven = totalSeconds * 0.6f;
  resetTime = GlobalTickCount();
  total = totalSeconds;
}

void TimeBudget::Consume(int32_t category, float seconds) {
  if (!ValidCategory(category))
    return;
  if (ownLeft[category] > seconds) {
    ownLeft[category] -= seconds;
    return;
  }
  const float over = seconds - ownLeft[category];
  ownLeft[category] = 0;
  commonLeft = commonLeft - over > 0 ? commonLeft - over : 0;
  capLeft[category] = capLeft[category] - over > 0 ? capLeft[category] - over : 0;
}

float TimeBudget::Available(int32_t category) const {
  if (!ValidCategory(category))
    return 0;
  const float common = commonLeft < capLeft[category] ? commonLeft : capLeft[category];
  return ownLeft[category] + common;
}

float TimeBudget::RemainingInScope(const TimeBudgetScope &scope) const {
  return Available(scope.Category()) - ClockSecondsSince(scope.StartTime());
}

void TimeBudget::Release(int32_t category, float keep) {
  if (!ValidCategory(category) || ownLeft[category] <= keep)
    return;
  const float excess = ownLeft[category] - keep;
  commonLeft += excess;
  for (float &cap : capLeft)
    cap += excess * CapShare[category];
  ownLeft[category] = keep;
}

float TimeBudget::TotalSpent() const {
  float sum = 0;
  for (float value : spent)
    sum += value;
  return sum;
}

float TimeBudget::ElapsedSinceReset() const {
  return float(GlobalTickCount() - resetTime) * 0.001f;
}

TimeBudgetScope::TimeBudgetScope(int32_t category, TimeBudget &budget) {
  _category = TimeBudgetNotOpen;
  _start = TimeMicrosecondsNow();
  _category = category;
  _budget = &budget;
  _outer = budget.openScope;
  budget.openScope = this;
}

TimeBudgetScope::~TimeBudgetScope() {
  if (_category > TimeBudgetNoCharge || _category < 0)
    return;
  _budget->openScope = _outer;
  if (_outer == nullptr && _category != TimeBudgetNoCharge)
    _budget->Consume(_category, ClockSecondsSince(_start));
}
