#include "script/array_commands.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/log/text_conversion.h"
#include "script/game_state.h"
#include "script/game_value.h"

namespace {

// Indices from 2^22 on no longer round to the nearest integer.
constexpr float IndexLimit = 4194304.0f;

// The value's own element array for writing, or null when it holds no array (no data, a nil).
GameArrayType *WritableItems(const GameValue &array) {
  GameData *data = array.GetHeldData();
  return data && data->IsArray() ? &data->GetArray() : nullptr;
}

bool IsReadOnly(const GameValue &array) {
  const GameData *data = array.GetHeldData();
  return data && data->IsReadOnly();
}

// The index of a Scalar operand; false after raising 6 for a bad or negative number.
bool ReadIndex(GameState &state, const GameValue &number, int32_t &index) {
  if (!ArrayIndexFromScalar(number.GetScalar(), index) || index < 0) {
    state.SetError(EvalDivZero);
    return false;
  }
  return true;
}

} // namespace

bool ArrayIndexFromScalar(float x, int32_t &index) {
  if (!(std::fabs(x) < IndexLimit))
    return false;
  // Adding 1.5 * 2^23 leaves the rounded integer in the low mantissa bits, offset by 2^22; the
  // float addition rounds halves to even.
  float sum = x + 12582912.0f;
  index = int32_t(std::bit_cast<uint32_t>(sum) & 0x7FFFFF) - 4194304;
  return true;
}

GameValue ArrayCount(GameState &state, const GameValue &array) {
  (void)state;
  return GameValue(float(array.GetArray().Size()));
}

GameValue ArrayCopy(GameState &state, const GameValue &array) {
  (void)state;
  GameValue copy;
  copy.Duplicate(array);
  return copy;
}

GameValue ArrayToArray(GameState &state, const GameValue &text) {
  (void)state;
  RefString source = text.GetString();
  int32_t length = int32_t(source.GetLength());
  AutoArray<wchar_t, MemAllocLocal<wchar_t, 1024>> chars;
  if (length > 0) {
    int32_t count = ConvertMultiByteToWide(CodePageUTF8, 0, source.Data(), length, nullptr, 0);
    chars.Resize(count + 1);
    ConvertMultiByteToWide(CodePageUTF8, 0, source.Data(), length, chars.Data(), count + 1);
    chars.Resize(count);
  }
  auto *result = new GameDataArray();
  GameArrayType &items = result->GetArray();
  items.Realloc(chars.Size() > 0 ? chars.Size() : 1);
  for (wchar_t c : chars)
    items.Add(GameValue(float(int32_t(c))));
  return GameValue(result);
}

GameValue ArraySelect(GameState &state, const GameValue &array, const GameValue &index) {
  const GameArrayType &items = array.GetArray();
  int32_t i = 0;
  // A number held inline is never a Bool: its type is not built.
  if (!index.IsHeldScalar() && index.GetType() == GameBool)
    i = index.GetBool() ? 1 : 0;
  else if (!ArrayIndexFromScalar(index.GetScalar(), i)) {
    state.SetError(EvalDivZero);
    return GameValue();
  }
  if (i >= 0 && i < items.Size())
    return items[i];
  if (i != items.Size())
    state.SetError(EvalDivZero);
  return GameValue();
}

GameValue ArrayFind(GameState &state, const GameValue &array, const GameValue &value) {
  (void)state;
  const GameArrayType &items = array.GetArray();
  for (int32_t i = 0; i < items.Size(); ++i)
    if (items[i].IsEqualTo(value))
      return GameValue(float(i));
  return GameValue(-1.0f);
}

GameValue ArrayIn(GameState &state, const GameValue &value, const GameValue &array) {
  (void)state;
  for (const GameValue &item : array.GetArray())
    if (item.IsEqualTo(value))
      return GameValue(true);
  return GameValue(false);
}

GameValue ArraySet(GameState &state, const GameValue &array, const GameValue &operand) {
  const GameArrayType &pair = operand.GetArray();
  if (pair.Size() != 2) {
    state.SetError(EvalDim, int32_t(pair.Size()), int32_t(2));
    return GameValue();
  }
  if (!pair[0].IsHeldScalar() && !(pair[0].GetType() == GameScalar)) {
    state.TypeError(GameScalar, pair[0].GetType());
    return GameValue();
  }
  int32_t index = 0;
  if (!ReadIndex(state, pair[0], index))
    return GameValue();
  if (IsReadOnly(array)) {
    state.SetError(EvalBadVar);
    return GameValue();
  }
  // Held before the array changes: the pair may be the array itself.
  GameValue value = pair[1];
  GameArrayType *items = WritableItems(array);
  if (!items)
    return GameValue();
  if (index >= items->Size())
    items->Resize(index + 1);
  if (ContainsArray(*items, value)) {
    ReportLog("Recursive array");
    state.SetError(EvalDim, int32_t(2), int32_t(2));
    return GameValue();
  }
  (*items)[index] = value;
  return GameValue();
}

GameValue ArrayResize(GameState &state, const GameValue &array, const GameValue &count) {
  if (IsReadOnly(array)) {
    state.SetError(EvalBadVar);
    return GameValue();
  }
  int32_t size = 0;
  if (!ReadIndex(state, count, size))
    return GameValue();
  if (GameArrayType *items = WritableItems(array))
    items->Resize(size);
  return GameValue();
}

GameValue ArrayPlus(GameState &state, const GameValue &left, const GameValue &right) {
  (void)state;
  const GameArrayType &a = left.GetArray();
  const GameArrayType &b = right.GetArray();
  auto *result = new GameDataArray();
  GameArrayType &items = result->GetArray();
  items.Realloc(a.Size() + b.Size() > 0 ? a.Size() + b.Size() : 1);
  for (const GameValue &item : a)
    items.Add(item);
  for (const GameValue &item : b)
    items.Add(item);
  return GameValue(result);
}

GameValue ArrayMinus(GameState &state, const GameValue &left, const GameValue &right) {
  (void)state;
  const GameArrayType &a = left.GetArray();
  const GameArrayType &b = right.GetArray();
  auto *result = new GameDataArray();
  GameArrayType &items = result->GetArray();
  for (const GameValue &item : a) {
    bool found = false;
    for (const GameValue &other : b)
      if (other.IsEqualTo(item)) {
        found = true;
        break;
      }
    if (!found)
      items.Add(item);
  }
  return GameValue(result);
}
