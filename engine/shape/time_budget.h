// `TimeBudget`: the frame's time for work that may wait for a later frame (level loading,
// landscape data, sensors, AI targets). Each reset splits the total: 40 % into eight category
// budgets, 60 % into a common budget that a category may draw on up to its own cap. Timed work
// runs inside a `TimeBudgetScope`, whose outermost instance charges its category when it
// closes. One global budget, reset with total 0 by an explicit init; main thread only.
#pragma once

#include <cstdint>

class TimeBudgetScope;

constexpr int32_t TimeBudgetCategories = 8;
// A scope that measures without charging, and the mark of a scope that is not open.
constexpr int32_t TimeBudgetNoCharge = 8;
constexpr int32_t TimeBudgetNotOpen = 9;

struct TimeBudget {
  float spent[TimeBudgetCategories];
  float ownLeft[TimeBudgetCategories];
  float ownGiven[TimeBudgetCategories];
  float commonLeft;
  float commonGiven;
  float capLeft[TimeBudgetCategories];
  uint32_t resetTime;
  float total;
  TimeBudgetScope *openScope;

  // Every field from the total in seconds; the open scope stays.
  void Reset(float totalSeconds);
  // Charges the category's own budget, the rest to the common budget and the category's cap.
  void Consume(int32_t category, float seconds);
  // Own budget left + min(common left, the category's cap left).
  float Available(int32_t category) const;
  // Available to the scope's category minus the time the scope has run.
  float RemainingInScope(const TimeBudgetScope &scope) const;
  // Gives the category's own budget above keep to the common budget.
  void Release(int32_t category, float keep);
  float TotalSpent() const;
  float ElapsedSinceReset() const;
};

// The frame's budget (set up by InitTimeBudget).
TimeBudget &GlobalTimeBudget();
// Start-up: a reset with total 0 and no open scope.
void InitTimeBudget();

// Times the work of its lifetime; the outermost open scope charges its category on closing.
class TimeBudgetScope {
public:
  explicit TimeBudgetScope(int32_t category, TimeBudget &budget = GlobalTimeBudget());
  ~TimeBudgetScope();
  TimeBudgetScope(const TimeBudgetScope &) = delete;
  TimeBudgetScope &operator=(const TimeBudgetScope &) = delete;

  int64_t StartTime() const { return _start; }
  int32_t Category() const { return _category; }

private:
  int64_t _start;
  int32_t _category;
  TimeBudgetScope *_outer;
  TimeBudget *_budget;
};
