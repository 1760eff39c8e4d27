#include "config/sum_calculator.h"

SumCalculator::~SumCalculator() = default;

void SumCalculator::Reset() {}

void SumCalculator::Add(const void *data, int32_t length) { (void)data, (void)length; }

int32_t SumCalculator::GetResult() { return 0; }

SumCalculator *SumCalculatorFunctions::CreateCalculator() { return new SumCalculator(); }

SumCalculator *CRCSumCalculatorFunctions::CreateCalculator() { return new CRCSumCalculator(); }
