// The leaves of configuration trees: typed values (text, 32-bit integer, 32-bit float,
// expression) as class members and as array items, nested arrays and the array entry. Every
// value answers every typed question: texts read as numbers when they are numbers or when the
// file's evaluator can compute them, numbers read as texts. Array items are shared by reference
// count. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/param_arena.h"
#include "config/param_entry.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

// Value parts: the stored value and its conversions, shared by the entry and the item of each
// kind.
class ParamRawValue {
public:
  static constexpr bool IsText = true;
  static constexpr bool IsFloat = false;
  static constexpr bool IsInt = false;
  static constexpr bool IsExpr = false;

  // A text beginning with "$STR" is localised (the key without "$"); other texts as stored.
  RefString GetValue() const;
  RefString GetValueRaw() const { return _value; }
  // The text as a float or integer number; else computed by the file's evaluator (0 when the
  // file has none); without a file "Cannot evaluate '%s' - no file" and 0.
  float GetFloat() const;
  int32_t GetInt() const;
  void SetValue(const char *text) { _value = text; }
  // Shares the block of a text already made (the loaders').
  void SetValue(const RefString &text) { _value = text; }
  // "%f" of the number.
  void SetValue(float value);
  // "%d" of the number.
  void SetValue(int32_t value);
  void SetFile(ParamFile *file) { _file = file; }
  ParamFile *GetFile() const { return _file; }
  // The stored text without its terminator.
  void CalculateSum(SumCalculator &calculator) const;

protected:
  // Values are not interned: most texts of a tree occur once, and the bank would only add a
  // look-up on the way in and another on the way out.
  RefString _value;
  // The file whose evaluator serves this value; not owned.
  ParamFile *_file = nullptr;
};

// An expression: never parsed as a number, always computed by the file's evaluator inside its
// variable scope (0, 0.0 and "" without a file or an evaluator).
class ParamRawValueExpression : public ParamRawValue {
public:
  static constexpr bool IsExpr = true;

  RefString GetValue() const;
  float GetFloat() const;
  int32_t GetInt() const;
};

class ParamRawValueFloat {
public:
  static constexpr bool IsText = false;
  static constexpr bool IsFloat = true;
  static constexpr bool IsInt = false;
  static constexpr bool IsExpr = false;

  // "%g".
  RefString GetValue() const { return GetValueRaw(); }
  RefString GetValueRaw() const;
  float GetFloat() const { return _value; }
  // Rounded: floor(x + 0.5).
  int32_t GetInt() const;
  // Refused with DebugLog "Float value set as string".
  void SetValue(const char *text);
  void SetValue(float value) { _value = value; }
  void SetValue(int32_t value) { _value = float(value); }
  void SetFile(ParamFile *file) { (void)file; }
  // The 4 bytes of the value, little-endian.
  void CalculateSum(SumCalculator &calculator) const;

protected:
  float _value = 0.0f;
};

class ParamRawValueInt {
public:
  static constexpr bool IsText = false;
  static constexpr bool IsFloat = false;
  static constexpr bool IsInt = true;
  static constexpr bool IsExpr = false;

  // "%d".
  RefString GetValue() const { return GetValueRaw(); }
  RefString GetValueRaw() const;
  float GetFloat() const { return float(_value); }
  int32_t GetInt() const { return _value; }
  // Refused: ReportLog "Int value set as string %s", then DebugLog "Int set as string".
  void SetValue(const char *text);
  // Rounded: floor(x + 0.5).
  void SetValue(float value);
  void SetValue(int32_t value) { _value = value; }
  void SetFile(ParamFile *file) { (void)file; }
  // The 4 bytes of the value, little-endian.
  void CalculateSum(SumCalculator &calculator) const;

protected:
  int32_t _value = 0;
};

// One array item: a value or a nested array.
class IParamArrayValue : public RefCount {
public:
  // Items of a tree being loaded come from the load's arena (param_arena.h).
  static void *operator new(size_t size);
  static void *operator new(size_t size, void *place) noexcept { return (void)size, place; }
  static void operator delete(void *block);
  static void operator delete(void *block, void *place) noexcept { (void)block, (void)place; }

  virtual RefString GetValue() const = 0;
  virtual RefString GetValueRaw() const = 0;
  virtual float GetFloat() const = 0;
  virtual int32_t GetInt() const = 0;
  bool GetBool() const { return GetInt() != 0; }
  virtual void SetValue(const char *text) = 0;
  virtual void SetValue(float value) = 0;
  virtual void SetValue(int32_t value) = 0;
  virtual void SetFile(ParamFile *file) = 0;
  virtual bool IsTextValue() const = 0;
  virtual bool IsFloatValue() const = 0;
  virtual bool IsIntValue() const = 0;
  virtual bool IsArrayValue() const = 0;
  virtual bool IsExpression() const = 0;
  virtual size_t GetObjectSize() const = 0;
  virtual void CalculateSum(SumCalculator &calculator) const = 0;

  // Nested-array operations. Value items: `operator[]` gives null silently; the others warn
  // "Value not an array." and give 0 or null.
  virtual const IParamArrayValue *operator[](int32_t index) const;
  virtual int32_t GetSize() const;
  virtual void AddValue(float value);
  virtual void AddValue(int32_t value);
  virtual void AddValue(const char *text);
  // Appends an expression item holding the text (computed by the file's evaluator when read).
  virtual void AddExpressionValue(const char *text);
  virtual ParamArrayValueArray *AddArrayValue();
};

// An item holding one value part.
template <class Raw> class ParamArrayValueSpec final : public IParamArrayValue, public Raw {
public:
  ParamArrayValueSpec();

  RefString GetValue() const override;
  RefString GetValueRaw() const override;
  float GetFloat() const override;
  int32_t GetInt() const override;
  void SetValue(const char *text) override;
  void SetValue(float value) override;
  void SetValue(int32_t value) override;
  void SetFile(ParamFile *file) override;
  bool IsTextValue() const override;
  bool IsFloatValue() const override;
  bool IsIntValue() const override;
  bool IsArrayValue() const override;
  bool IsExpression() const override;
  size_t GetObjectSize() const override;
  void CalculateSum(SumCalculator &calculator) const override;
};

extern template class ParamArrayValueSpec<ParamRawValue>;
extern template class ParamArrayValueSpec<ParamRawValueExpression>;
extern template class ParamArrayValueSpec<ParamRawValueFloat>;
extern template class ParamArrayValueSpec<ParamRawValueInt>;

// The items of an array, in order, each held by one reference.
class ParamRawArray {
public:
  // Indexes this many past the end are refused by SetValue (index, ...): padding up to them
  // would exhaust memory.
  static constexpr int32_t MaxPaddingItems = 4096;

  ParamRawArray();
  ParamRawArray(const ParamRawArray &) = delete;
  ParamRawArray &operator=(const ParamRawArray &) = delete;
  ~ParamRawArray();

  int32_t GetItemCount() const { return _items.Size(); }
  // The item, or null past the end.
  const IParamArrayValue *GetItem(int32_t index) const;
  // Makes this array hold the other's item objects (shared), in the same order.
  void AssignItems(const ParamRawArray &other);

protected:
  const IParamArrayValue &ItemOrEmpty(int32_t index) const;
  void AppendFloat(float value);
  void AppendInt(int32_t value);
  void AppendText(const char *text);
  void AppendExpression(const char *text);
  ParamArrayValueArray *AppendArray();
  // Pads with empty texts up to the index, then sets the item there or appends a new one.
  // Refuses a negative index or one more than MaxPaddingItems past the end (DebugLog "Array
  // index out of range").
  void SetItemValue(int32_t index, const char *text);
  void SetItemValue(int32_t index, float value);
  // A larger index than the count does nothing; a negative one logs "Array index out of range".
  void DeleteItem(int32_t index);
  void SetItemsFile(ParamFile *file);
  void SumItems(SumCalculator &calculator) const;
  size_t ItemsMemoryUsed() const;
  void ClearItems() { _items.Clear(); }
  void CompactItems() { _items.Realloc(_items.Size()); }
  void ReserveItemCount(int32_t n);

private:
  bool PadTo(int32_t index);

  AutoArray<Ref<IParamArrayValue>, MemAllocParamArena> _items;
};

// A nested array item: no access checks and no warning past its end.
class ParamArrayValueArray final : public IParamArrayValue, public ParamRawArray {
public:
  ParamArrayValueArray() = default;

  // "" and 0: an array is no value.
  RefString GetValue() const override { return RefString(); }
  RefString GetValueRaw() const override { return RefString(); }
  float GetFloat() const override { return 0.0f; }
  int32_t GetInt() const override { return 0; }
  void SetValue(const char *text) override { (void)text; }
  void SetValue(float value) override { (void)value; }
  void SetValue(int32_t value) override { (void)value; }
  void SetFile(ParamFile *file) override { SetItemsFile(file); }
  bool IsTextValue() const override { return false; }
  bool IsFloatValue() const override { return false; }
  bool IsIntValue() const override { return false; }
  bool IsArrayValue() const override { return true; }
  bool IsExpression() const override { return false; }
  size_t GetObjectSize() const override { return sizeof(ParamArrayValueArray); }
  void CalculateSum(SumCalculator &calculator) const override { SumItems(calculator); }

  // The item, or the shared empty text item past the end.
  const IParamArrayValue *operator[](int32_t index) const override { return &ItemOrEmpty(index); }
  int32_t GetSize() const override { return GetItemCount(); }
  void AddValue(float value) override { AppendFloat(value); }
  void AddValue(int32_t value) override { AppendInt(value); }
  void AddValue(const char *text) override { AppendText(text); }
  void AddExpressionValue(const char *text) override { AppendExpression(text); }
  ParamArrayValueArray *AddArrayValue() override { return AppendArray(); }
  // Room for n items in all.
  void ReserveItems(int32_t n) { ReserveItemCount(n); }
};

// A value entry of a class.
template <class Raw> class ParamValueSpec final : public ParamEntry, public Raw {
public:
  explicit ParamValueSpec(const char *name);
  explicit ParamValueSpec(const SharedString &name);

  bool IsTextValue() const override;
  bool IsFloatValue() const override;
  bool IsIntValue() const override;
  bool IsExpression() const override;
  size_t GetObjectSize() const override;
  // Same kind, name and value; a text shares the stored text and has no file yet.
  ParamEntry *Clone() const override;
  RefString GetValue() const override;
  float GetFloat() const override;
  int32_t GetInt() const override;
  RefString GetValueRaw() const override;
  void SetValue(const char *text) override;
  void SetValue(float value) override;
  void SetValue(int32_t value) override;
  void SetFile(ParamFile *file) override;
  void CalculateSum(SumCalculator &calculator) const override;

  // The array forms of SetValue stay visible next to the value forms.
  using ParamEntry::SetValue;
};

extern template class ParamValueSpec<ParamRawValue>;
extern template class ParamValueSpec<ParamRawValueExpression>;
extern template class ParamValueSpec<ParamRawValueFloat>;
extern template class ParamValueSpec<ParamRawValueInt>;

using ParamValueText = ParamValueSpec<ParamRawValue>;
using ParamValueExpression = ParamValueSpec<ParamRawValueExpression>;
using ParamValueFloat = ParamValueSpec<ParamRawValueFloat>;
using ParamValueInt = ParamValueSpec<ParamRawValueInt>;

// A named array entry with its own access level: level 1 refuses additions ("Attempt to modify
// add-only item %s"), 2 and above refuse them as read-only; other operations never check.
class ParamArray final : public ParamEntry, public ParamRawArray {
public:
  explicit ParamArray(const char *name) : ParamEntry(name) {}
  explicit ParamArray(const SharedString &name) : ParamEntry(name) {}

  bool IsArray() const override { return true; }
  size_t GetObjectSize() const override { return sizeof(ParamArray); }
  size_t GetMemoryUsed() const override { return ItemsMemoryUsed(); }
  void SetAccessMode(int32_t mode) override { _access = mode; }
  int32_t GetAccessMode() const override { return _access; }
  void SetFile(ParamFile *file) override { SetItemsFile(file); }
  void Clear() override { ClearItems(); }
  void AddValue(float value) override;
  void AddValue(int32_t value) override;
  void AddValue(const char *text) override;
  // An expression item, under the same access check as the other additions. The loaders append
  // expression items through this (or the nested array's AddExpressionValue).
  void AddExpressionValue(const char *text);
  ParamArrayValueArray *AddArrayValue() override;
  // The item, or the shared empty item after "Config: '%s' array does not have %d entries.".
  const IParamArrayValue &operator[](int32_t index) const override;
  void SetValue(int32_t index, const char *text) override { SetItemValue(index, text); }
  void SetValue(int32_t index, float value) override { SetItemValue(index, value); }
  // As a float: an item made this way is a float item.
  void SetValue(int32_t index, int32_t value) override { SetItemValue(index, float(value)); }
  int32_t GetSize() const override { return GetItemCount(); }
  void DeleteValue(int32_t index) override { DeleteItem(index); }
  void Compact() override { CompactItems(); }
  void ReserveItems(int32_t n) override { ReserveItemCount(n); }
  void CalculateSum(SumCalculator &calculator) const override { SumItems(calculator); }

  // The value forms of SetValue stay visible next to the array forms.
  using ParamEntry::SetValue;

private:
  // False (after the report) when the level refuses additions.
  bool CanAdd() const;

  int32_t _access = -1;
};

// The shared empty text items: what arrays give past their end, and what entries that are no
// arrays give for `operator[]`. Made by InitConfigStatics (or on first use).
const IParamArrayValue &EmptyParamArrayItem();
const IParamArrayValue &EmptyParamNonArrayItem();
void ReleaseEmptyParamItems();
