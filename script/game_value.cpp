#include "script/game_value.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/log/frame_functions.h"
#include "script/game_variable.h"
#include "script/instruction.h"

namespace {

// Growing text buffer for value texts.
class TextBuilder {
public:
  void Append(const char *text) {
    int32_t n = int32_t(strlen(text));
    for (int32_t i = 0; i < n; ++i)
      _chars.Add(text[i]);
  }
  RefString Result() const { return RefString(_chars.Data(), _chars.Size()); }

private:
  AutoArray<char> _chars;
};

const GameArrayType &EmptyArrayRead() {
  static const GameArrayType empty;
  return empty;
}

GameArrayType &EmptyArrayWrite() {
  static GameArrayType empty;
  empty.Clear();
  return empty;
}

void AppendArrayText(TextBuilder &out, const GameArrayType &items, int32_t depth) {
  out.Append("[");
  for (int32_t i = 0; i < items.Size(); ++i) {
    if (i > 0)
      out.Append(",");
    const GameData *data = items[i].GetHeldData();
    if (!items[i].HasData())
      out.Append("<null>");
    else if (data && data->IsArray()) {
      const GameArrayType &inner = static_cast<const GameDataArray *>(data)->GetArray();
      if (&inner == &items || depth + 1 >= MaxArrayNesting)
        out.Append("...");
      else
        AppendArrayText(out, inner, depth + 1);
    } else
      out.Append(items[i].GetText());
  }
  out.Append("]");
}

GameDataArray *CloneArray(const GameArrayType &items, int32_t depth) {
  auto *copy = new GameDataArray();
  GameArrayType &target = copy->GetArray();
  target.Realloc(items.Size() > 0 ? items.Size() : 1);
  for (int32_t i = 0; i < items.Size(); ++i) {
    const GameData *data = items[i].GetHeldData();
    if (data && data->IsArray()) {
      if (depth + 1 >= MaxArrayNesting) {
        DebugLog("Data not cloned: %s", items[i].GetDescription().Data());
        target.Add(GameValue(new GameDataNil(GameAny)));
      } else
        target.Add(
            GameValue(CloneArray(static_cast<const GameDataArray *>(data)->GetArray(), depth + 1)));
    } else {
      GameValue item;
      item.Duplicate(items[i]);
      target.Add(item);
    }
  }
  return copy;
}

GameValue *GlobalNil = nullptr;

RefString ScalarText(float value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%g", double(value));
  return RefString(buffer);
}

} // namespace

GameData::~GameData() = default;

bool GameData::GetBool() const {
  DebugLog("Bad conversion: bool");
  return false;
}

float GameData::GetScalar() const {
  DebugLog("Bad conversion: scalar");
  return 0.0f;
}

RefString GameData::GetString() const {
  DebugLog("Bad conversion: string");
  return RefString();
}

const GameArrayType &GameData::GetArray() const {
  DebugLog("Bad conversion: array");
  return EmptyArrayRead();
}

GameArrayType &GameData::GetArray() {
  DebugLog("Bad conversion: array");
  return EmptyArrayWrite();
}

GameValue::GameValue(const RefString &value) : _data(new GameDataString(value)) {}
GameValue::GameValue(const GameArrayType &value) : _data(new GameDataArray(value)) {}

GameValue &GameValue::operator=(const RefString &value) {
  _kind = KindData;
  _data = new GameDataString(value);
  return *this;
}
GameValue &GameValue::operator=(const char *value) {
  _kind = KindData;
  _data = new GameDataString(RefString(value));
  return *this;
}
GameValue &GameValue::operator=(const GameArrayType &value) {
  _kind = KindData;
  _data = new GameDataArray(value);
  return *this;
}

void GameValue::MakeBlock() const {
  if (_kind == KindScalar)
    _data = new GameDataScalar(_number);
  else if (_kind == KindBool)
    _data = new GameDataBool(_number != 0.0f);
  else
    _data = new GameDataNothing();
  _kind = KindData;
}

const GameTypeType *GameData::GetSingleType() const {
  GameType type = GetType();
  return type.IsCompound() ? nullptr : type.GetSingle();
}

GameType GameValue::GetType() const {
  switch (_kind) {
  case KindScalar:
    return GameScalar;
  case KindBool:
    return GameBool;
  case KindNothing:
    return GameNothing;
  default:
    return _data ? _data->GetType() : GameAny;
  }
}

RefString GameValue::GetText() const {
  switch (_kind) {
  case KindScalar:
    return ScalarText(_number);
  case KindBool:
    return RefString(_number != 0.0f ? "true" : "false");
  case KindNothing:
    return RefString("nothing");
  default:
    return _data ? _data->GetText() : RefString("<null>");
  }
}

RefString GameValue::GetDescription() const {
  if (!HasData())
    return RefString("<null>");
  GameData *data = GetHeldData();
  TextBuilder out;
  out.Append(_kind == KindScalar    ? "float"
             : _kind == KindBool    ? "bool"
             : _kind == KindNothing ? "nothing"
                                    : data->GetTypeName());
  out.Append(" ");
  out.Append(GetText());
  return out.Result();
}

RefString GameValue::GetString() const { return HasData() ? GetData()->GetString() : RefString(); }

const GameArrayType &GameValue::GetArray() const {
  return HasData() ? static_cast<const GameData *>(GetData())->GetArray() : EmptyArrayRead();
}

bool GameValue::IsEqualTo(const GameValue &other) const {
  if (!HasData() || !other.HasData() || IsNil() || other.IsNil())
    return false;
  if (!(GetType() == other.GetType()))
    return false;
  // Of one type, so both are numbers or both booleans when either is held inline.
  if (_kind == KindScalar || other._kind == KindScalar)
    return GetScalar() == other.GetScalar();
  if (_kind == KindBool || other._kind == KindBool)
    return GetBool() == other.GetBool();
  // Nothing equals nothing never (as its block says).
  if (_kind == KindNothing || other._kind == KindNothing)
    return false;
  return _data->IsEqualTo(other._data);
}

void GameValue::Duplicate(const GameValue &source) {
  if (source._kind != KindData) {
    _data.Release();
    _number = source._number;
    _kind = source._kind;
    return;
  }
  _kind = KindData;
  if (!source._data) {
    _data = nullptr;
    return;
  }
  GameData *copy = source._data->Clone();
  if (!copy) {
    DebugLog("Data not cloned: %s", source.GetDescription().Data());
    copy = new GameDataNil(GameAny);
  }
  _data = copy;
}

GameDataNamespace *GameValue::GetNamespace() const {
  if (_kind != KindData || !_data || !(_data->GetType() == GameNamespace))
    return nullptr;
  return static_cast<GameDataNamespace *>(_data.GetRef());
}

bool ContainsArray(const GameArrayType &array, const GameValue &value) {
  const GameData *root = value.GetHeldData();
  if (!root || !root->IsArray())
    return false;
  AutoArray<const GameArrayType *> pending;
  std::unordered_set<const GameArrayType *> visited;
  pending.Add(&static_cast<const GameDataArray *>(root)->GetArray());
  while (pending.Size() > 0) {
    const GameArrayType *items = pending[pending.Size() - 1];
    pending.Delete(pending.Size() - 1);
    if (items == &array)
      return true;
    if (!visited.insert(items).second)
      continue;
    for (const GameValue &item : *items) {
      const GameData *data = item.GetHeldData();
      if (data && data->IsArray())
        pending.Add(&static_cast<const GameDataArray *>(data)->GetArray());
    }
  }
  return false;
}

const GameValue &GetGlobalNil() {
  assert(GlobalNil && "InitGameValues not called");
  return *GlobalNil;
}

void InitGameValues() {
  InitGameTypes();
  if (!GlobalNil)
    GlobalNil = new GameValue(new GameDataNil(GameAny));
}

const GameArrayType &GameDataNil::GetArray() const { return EmptyArrayRead(); }
GameArrayType &GameDataNil::GetArray() { return EmptyArrayWrite(); }

RefString GameDataNil::GetText() const {
  if (_type == GameAny)
    return RefString("any");
  TextBuilder out;
  for (int32_t i = 0; i < _type.MemberCount(); ++i) {
    if (i > 0)
      out.Append(" ");
    const GameTypeType *member = _type.Member(i);
    if (member == &GTypeScalar)
      out.Append("scalar");
    else if (member == &GTypeBool)
      out.Append("bool");
    else if (member == &GTypeArray)
      out.Append("array");
    else if (member == &GTypeString)
      out.Append("string");
    else if (member == &GTypeNothing)
      out.Append("nothing");
    else {
      char buffer[32];
      snprintf(buffer, sizeof buffer, "0x%x", unsigned(member->order));
      out.Append(buffer);
    }
  }
  return out.Result();
}

RefString GameDataScalar::GetText() const { return ScalarText(_value); }

bool GameDataScalar::IsEqualTo(const GameData *other) const { return _value == other->GetScalar(); }

bool GameDataBool::IsEqualTo(const GameData *other) const { return _value == other->GetBool(); }

RefString GameDataString::GetText() const {
  TextBuilder out;
  out.Append("\"");
  out.Append(_value);
  out.Append("\"");
  return out.Result();
}

bool GameDataString::IsEqualTo(const GameData *other) const {
  return strcmp(_value, other->GetString()) == 0;
}

GameDataArray::~GameDataArray() {
  // Without arrays among the items nothing nests: they go with the member.
  bool nested = false;
  for (const GameValue &item : _items) {
    const GameData *data = item.GetHeldData();
    if (data && data->IsArray()) {
      nested = true;
      break;
    }
  }
  if (!nested)
    return;
  // Items whose array nobody else holds are emptied into the work list before they go.
  GameArrayType work;
  work.Move(_items);
  while (work.Size() > 0) {
    GameValue item = work[work.Size() - 1];
    work.Delete(work.Size() - 1);
    GameData *data = item.GetHeldData();
    if (data && data->IsArray() && data->RefCounter() == 1) {
      GameArrayType &inner = static_cast<GameDataArray *>(data)->_items;
      for (int32_t i = 0; i < inner.Size(); ++i)
        work.Add(inner[i]);
      inner.Clear();
    }
  }
}

GameData *GameDataArray::Clone() const { return CloneArray(_items, 0); }

RefString GameDataArray::GetText() const {
  TextBuilder out;
  AppendArrayText(out, _items, 0);
  return out.Result();
}

GameDataCode::GameDataCode() = default;
GameDataCode::GameDataCode(const RefString &text) : _text(text) {}
GameDataCode::~GameDataCode() = default;

GameData *GameDataCode::Clone() const {
  auto *copy = new GameDataCode(_text);
  copy->_instructions = _instructions;
  copy->_compiled = _compiled;
  return copy;
}

RefString GameDataCode::GetText() const {
  TextBuilder out;
  out.Append("{");
  out.Append(_text);
  out.Append("}");
  return out.Result();
}

bool GameDataCode::IsEqualTo(const GameData *other) const {
  return strcmp(_text, other->GetString()) == 0;
}
