// The check-sum hook: configuration classes of access level 3 feed their content into a
// `SumCalculator` made by the factory that `SumCalculatorHook` points at. The CRC calculator is
// CRC-32/BZIP2. One calculator per user; the hook is used on the main thread.
#pragma once

#include <cstdint>

#include "core/math/crc_calculator.h"

class SumCalculator {
public:
  SumCalculator() = default;
  SumCalculator(const SumCalculator &) = delete;
  SumCalculator &operator=(const SumCalculator &) = delete;
  virtual ~SumCalculator();

  // The base does nothing and gives 0.
  virtual void Reset();
  virtual void Add(const void *data, int32_t length);
  virtual int32_t GetResult();
};

// CRC-32/BZIP2 of the bytes added since the last reset (0 right after a reset).
class CRCSumCalculator : public SumCalculator {
public:
  void Reset() override { _crc.Reset(); }
  void Add(const void *data, int32_t length) override { _crc.Add(data, length); }
  int32_t GetResult() override { return int32_t(~_crc.GetValue()); }

private:
  CRCCalculator _crc;
};

class SumCalculatorFunctions {
public:
  constexpr SumCalculatorFunctions() = default;
  SumCalculatorFunctions(const SumCalculatorFunctions &) = delete;
  SumCalculatorFunctions &operator=(const SumCalculatorFunctions &) = delete;
  virtual ~SumCalculatorFunctions() = default;

  // A new calculator owned by the caller; the base makes a plain `SumCalculator`.
  virtual SumCalculator *CreateCalculator();
};

class CRCSumCalculatorFunctions : public SumCalculatorFunctions {
public:
  constexpr CRCSumCalculatorFunctions() = default;
  SumCalculator *CreateCalculator() override;
};

// The factory in use (never null): the CRC factory.
extern SumCalculatorFunctions *SumCalculatorHook;
