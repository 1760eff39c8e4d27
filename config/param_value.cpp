#include "config/param_value.h"

#include <cstring>

#include "config/config_hooks.h"
#include "config/evaluator.h"
#include "config/param_file.h"
#include "config/param_number.h"
#include "config/sum_calculator.h"
#include "core/log/frame_functions.h"

namespace {

// The number's 4 bytes as stored on a little-endian host, whatever the host.
void SumWord(SumCalculator &calculator, uint32_t word) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
      static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  calculator.Add(bytes, 4);
}

Evaluator *EvaluatorOf(const ParamFile *file) { return file ? file->GetEvaluator() : nullptr; }

IParamArrayValue *EmptyItem = nullptr;
IParamArrayValue *EmptyNonArrayItem = nullptr;

IParamArrayValue *MakeEmptyItem() {
  IParamArrayValue *item = new ParamArrayValueSpec<ParamRawValue>();
  item->AddRef();
  return item;
}

void ReportNotArrayItem() { WarningMessageLevel(3, "Value not an array."); }

} // namespace

const IParamArrayValue &EmptyParamArrayItem() {
  if (EmptyItem == nullptr)
    EmptyItem = MakeEmptyItem();
  return *EmptyItem;
}

const IParamArrayValue &EmptyParamNonArrayItem() {
  if (EmptyNonArrayItem == nullptr)
    EmptyNonArrayItem = MakeEmptyItem();
  return *EmptyNonArrayItem;
}

void ReleaseEmptyParamItems() {
  if (EmptyItem)
    EmptyItem->Release();
  if (EmptyNonArrayItem)
    EmptyNonArrayItem->Release();
  EmptyItem = nullptr;
  EmptyNonArrayItem = nullptr;
}

// Text

RefString ParamRawValue::GetValue() const {
  const char *text = _value.Data();
  if (strncmp(text, "$STR", 4) == 0)
    return LocalizeHook->Localize(text + 1);
  return _value;
}

float ParamRawValue::GetFloat() const {
  const char *text = _value.Data();
  float number = 0.0f;
  int32_t integer = 0;
  if (ScanParamFloat(text, number))
    return number;
  if (ScanParamInt(text, integer))
    return float(integer);
  if (_file) {
    Evaluator *evaluator = _file->GetEvaluator();
    return evaluator ? evaluator->EvaluateFloat(text) : 0.0f;
  }
  ReportLog("Cannot evaluate '%s' - no file", text);
  return 0.0f;
}

int32_t ParamRawValue::GetInt() const {
  const char *text = _value.Data();
  float number = 0.0f;
  int32_t integer = 0;
  if (ScanParamInt(text, integer))
    return integer;
  if (ScanParamFloat(text, number))
    return RoundParamFloat(number);
  if (_file) {
    Evaluator *evaluator = _file->GetEvaluator();
    return evaluator ? RoundParamFloat(evaluator->EvaluateFloat(text)) : 0;
  }
  ReportLog("Cannot evaluate '%s' - no file", text);
  return 0;
}

void ParamRawValue::SetValue(float value) { _value = FormatParamFloatFixed(value); }

void ParamRawValue::SetValue(int32_t value) { _value = FormatParamInt(value); }

void ParamRawValue::CalculateSum(SumCalculator &calculator) const {
  calculator.Add(_value.Data(), _value.GetLength());
}

// Expression

RefString ParamRawValueExpression::GetValue() const {
  Evaluator *evaluator = EvaluatorOf(_file);
  if (evaluator == nullptr)
    return RefString();
  evaluator->BeginContext();
  RefString result = evaluator->EvaluateString(_value.Data());
  evaluator->EndContext();
  return result;
}

float ParamRawValueExpression::GetFloat() const {
  Evaluator *evaluator = EvaluatorOf(_file);
  if (evaluator == nullptr)
    return 0.0f;
  evaluator->BeginContext();
  const float result = evaluator->EvaluateFloat(_value.Data());
  evaluator->EndContext();
  return result;
}

int32_t ParamRawValueExpression::GetInt() const { return RoundParamFloat(GetFloat()); }

// Float

RefString ParamRawValueFloat::GetValueRaw() const { return FormatParamFloat(_value); }

int32_t ParamRawValueFloat::GetInt() const { return RoundParamFloat(_value); }

void ParamRawValueFloat::SetValue(const char *text) {
  (void)text;
  DebugLog("Float value set as string");
}

void ParamRawValueFloat::CalculateSum(SumCalculator &calculator) const {
  uint32_t bits = 0;
  memcpy(&bits, &_value, sizeof(bits));
  SumWord(calculator, bits);
}

// Int

RefString ParamRawValueInt::GetValueRaw() const { return FormatParamInt(_value); }

void ParamRawValueInt::SetValue(const char *text) {
  ReportLog("Int value set as string %s", text ? text : "");
  DebugLog("Int set as string");
}

void ParamRawValueInt::SetValue(float value) { _value = RoundParamFloat(value); }

void ParamRawValueInt::CalculateSum(SumCalculator &calculator) const {
  SumWord(calculator, uint32_t(_value));
}

// Items

void *IParamArrayValue::operator new(size_t size) { return paramarena::Allocate(size); }

void IParamArrayValue::operator delete(void *block) { paramarena::Free(block); }

const IParamArrayValue *IParamArrayValue::operator[](int32_t index) const {
  (void)index;
  return nullptr;
}

int32_t IParamArrayValue::GetSize() const {
  ReportNotArrayItem();
  return 0;
}

void IParamArrayValue::AddValue(float value) {
  (void)value;
  ReportNotArrayItem();
}

void IParamArrayValue::AddValue(int32_t value) {
  (void)value;
  ReportNotArrayItem();
}

void IParamArrayValue::AddValue(const char *text) {
  (void)text;
  ReportNotArrayItem();
}

void IParamArrayValue::AddExpressionValue(const char *text) {
  (void)text;
  ReportNotArrayItem();
}

ParamArrayValueArray *IParamArrayValue::AddArrayValue() {
  ReportNotArrayItem();
  return nullptr;
}

template <class Raw> ParamArrayValueSpec<Raw>::ParamArrayValueSpec() = default;
template <class Raw> RefString ParamArrayValueSpec<Raw>::GetValue() const {
  return Raw::GetValue();
}
template <class Raw> RefString ParamArrayValueSpec<Raw>::GetValueRaw() const {
  return Raw::GetValueRaw();
}
template <class Raw> float ParamArrayValueSpec<Raw>::GetFloat() const { return Raw::GetFloat(); }
template <class Raw> int32_t ParamArrayValueSpec<Raw>::GetInt() const { return Raw::GetInt(); }
template <class Raw> void ParamArrayValueSpec<Raw>::SetValue(const char *text) {
  Raw::SetValue(text);
}
template <class Raw> void ParamArrayValueSpec<Raw>::SetValue(float value) { Raw::SetValue(value); }
template <class Raw> void ParamArrayValueSpec<Raw>::SetValue(int32_t value) {
  Raw::SetValue(value);
}
template <class Raw> void ParamArrayValueSpec<Raw>::SetFile(ParamFile *file) { Raw::SetFile(file); }
template <class Raw> bool ParamArrayValueSpec<Raw>::IsTextValue() const { return Raw::IsText; }
template <class Raw> bool ParamArrayValueSpec<Raw>::IsFloatValue() const { return Raw::IsFloat; }
template <class Raw> bool ParamArrayValueSpec<Raw>::IsIntValue() const { return Raw::IsInt; }
template <class Raw> bool ParamArrayValueSpec<Raw>::IsArrayValue() const { return false; }
template <class Raw> bool ParamArrayValueSpec<Raw>::IsExpression() const { return Raw::IsExpr; }
template <class Raw> size_t ParamArrayValueSpec<Raw>::GetObjectSize() const {
  return sizeof(ParamArrayValueSpec<Raw>);
}
template <class Raw> void ParamArrayValueSpec<Raw>::CalculateSum(SumCalculator &calculator) const {
  Raw::CalculateSum(calculator);
}

template class ParamArrayValueSpec<ParamRawValue>;
template class ParamArrayValueSpec<ParamRawValueExpression>;
template class ParamArrayValueSpec<ParamRawValueFloat>;
template class ParamArrayValueSpec<ParamRawValueInt>;

// Raw arrays

ParamRawArray::ParamRawArray() = default;

ParamRawArray::~ParamRawArray() = default;

const IParamArrayValue *ParamRawArray::GetItem(int32_t index) const {
  return index >= 0 && index < _items.Size() ? _items[index].GetRef() : nullptr;
}

void ParamRawArray::AssignItems(const ParamRawArray &other) { _items = other._items; }

const IParamArrayValue &ParamRawArray::ItemOrEmpty(int32_t index) const {
  if (index >= 0 && index < _items.Size())
    return *_items[index];
  return EmptyParamArrayItem();
}

void ParamRawArray::AppendFloat(float value) {
  auto *item = new ParamArrayValueSpec<ParamRawValueFloat>();
  item->SetValue(value);
  _items.Add(Ref<IParamArrayValue>(item));
}

void ParamRawArray::AppendInt(int32_t value) {
  auto *item = new ParamArrayValueSpec<ParamRawValueInt>();
  item->SetValue(value);
  _items.Add(Ref<IParamArrayValue>(item));
}

void ParamRawArray::AppendText(const char *text) {
  auto *item = new ParamArrayValueSpec<ParamRawValue>();
  item->SetValue(text);
  _items.Add(Ref<IParamArrayValue>(item));
}

void ParamRawArray::AppendExpression(const char *text) {
  auto *item = new ParamArrayValueSpec<ParamRawValueExpression>();
  item->SetValue(text);
  _items.Add(Ref<IParamArrayValue>(item));
}

ParamArrayValueArray *ParamRawArray::AppendArray() {
  auto *item = new ParamArrayValueArray();
  _items.Add(Ref<IParamArrayValue>(item));
  return item;
}

bool ParamRawArray::PadTo(int32_t index) {
  if (index < 0 || int64_t(index) - _items.Size() > MaxPaddingItems) {
    ArrayIndexOutOfRange();
    return false;
  }
  while (_items.Size() < index)
    AppendText(nullptr);
  return true;
}

void ParamRawArray::SetItemValue(int32_t index, const char *text) {
  if (!PadTo(index))
    return;
  if (index < _items.Size())
    _items[index]->SetValue(text);
  else
    AppendText(text);
}

void ParamRawArray::SetItemValue(int32_t index, float value) {
  if (!PadTo(index))
    return;
  if (index < _items.Size())
    _items[index]->SetValue(value);
  else
    AppendFloat(value);
}

void ParamRawArray::DeleteItem(int32_t index) {
  if (index >= _items.Size())
    return;
  _items.Delete(index);
}

void ParamRawArray::SetItemsFile(ParamFile *file) {
  for (Ref<IParamArrayValue> &item : _items)
    item->SetFile(file);
}

void ParamRawArray::SumItems(SumCalculator &calculator) const {
  for (const Ref<IParamArrayValue> &item : _items)
    item->CalculateSum(calculator);
}

size_t ParamRawArray::ItemsMemoryUsed() const {
  size_t used = size_t(_items.Capacity()) * sizeof(Ref<IParamArrayValue>);
  for (const Ref<IParamArrayValue> &item : _items)
    used += item->GetObjectSize();
  return used;
}

void ParamRawArray::ReserveItemCount(int32_t n) {
  if (_items.Capacity() < n)
    _items.Realloc(n);
}

// Array entry

bool ParamArray::CanAdd() const {
  if (_access <= 0)
    return true;
  if (_access == 1)
    ReportLog("Attempt to modify add-only item %s", GetName().Data());
  else
    ReportLog("Attempt to modify read-only item %s", GetName().Data());
  return false;
}

void ParamArray::AddValue(float value) {
  if (CanAdd())
    AppendFloat(value);
}

void ParamArray::AddValue(int32_t value) {
  if (CanAdd())
    AppendInt(value);
}

void ParamArray::AddValue(const char *text) {
  if (CanAdd())
    AppendText(text);
}

void ParamArray::AddExpressionValue(const char *text) {
  if (CanAdd())
    AppendExpression(text);
}

ParamArrayValueArray *ParamArray::AddArrayValue() { return CanAdd() ? AppendArray() : nullptr; }

const IParamArrayValue &ParamArray::operator[](int32_t index) const {
  if (const IParamArrayValue *item = GetItem(index))
    return *item;
  const int32_t wanted = index < INT32_MAX ? index + 1 : INT32_MAX;
  WarningMessageLevel(3, "Config: '%s' array does not have %d entries.", GetName().Data(),
                      int(wanted));
  return EmptyParamArrayItem();
}

// Value entries

template <class Raw> ParamValueSpec<Raw>::ParamValueSpec(const char *name) : ParamEntry(name) {}
template <class Raw>
ParamValueSpec<Raw>::ParamValueSpec(const SharedString &name) : ParamEntry(name) {}
template <class Raw> bool ParamValueSpec<Raw>::IsTextValue() const { return Raw::IsText; }
template <class Raw> bool ParamValueSpec<Raw>::IsFloatValue() const { return Raw::IsFloat; }
template <class Raw> bool ParamValueSpec<Raw>::IsIntValue() const { return Raw::IsInt; }
template <class Raw> bool ParamValueSpec<Raw>::IsExpression() const { return Raw::IsExpr; }
template <class Raw> size_t ParamValueSpec<Raw>::GetObjectSize() const {
  return sizeof(ParamValueSpec<Raw>);
}
template <class Raw> ParamEntry *ParamValueSpec<Raw>::Clone() const {
  auto *copy = new ParamValueSpec<Raw>(GetName());
  static_cast<Raw &>(*copy) = static_cast<const Raw &>(*this);
  copy->Raw::SetFile(nullptr);
  return copy;
}
template <class Raw> RefString ParamValueSpec<Raw>::GetValue() const { return Raw::GetValue(); }
template <class Raw> float ParamValueSpec<Raw>::GetFloat() const { return Raw::GetFloat(); }
template <class Raw> int32_t ParamValueSpec<Raw>::GetInt() const { return Raw::GetInt(); }
template <class Raw> RefString ParamValueSpec<Raw>::GetValueRaw() const {
  return Raw::GetValueRaw();
}
template <class Raw> void ParamValueSpec<Raw>::SetValue(const char *text) { Raw::SetValue(text); }
template <class Raw> void ParamValueSpec<Raw>::SetValue(float value) { Raw::SetValue(value); }
template <class Raw> void ParamValueSpec<Raw>::SetValue(int32_t value) { Raw::SetValue(value); }
template <class Raw> void ParamValueSpec<Raw>::SetFile(ParamFile *file) { Raw::SetFile(file); }
template <class Raw> void ParamValueSpec<Raw>::CalculateSum(SumCalculator &calculator) const {
  Raw::CalculateSum(calculator);
}

template class ParamValueSpec<ParamRawValue>;
template class ParamValueSpec<ParamRawValueExpression>;
template class ParamValueSpec<ParamRawValueFloat>;
template class ParamValueSpec<ParamRawValueInt>;
