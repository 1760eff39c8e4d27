// Script values: `GameData` (the counted base of every value kind), `GameValue` (one counted
// reference to a `GameData`, or none) and the core value classes. Values are built and read on
// the main thread, their counts too (plain integers).
#pragma once

#include <cstdint>
#include <utility>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/game_type.h"

class GameValue;
class GameDataNamespace;
class GameVarSpace;
using GameArrayType = AutoArray<GameValue>;

class GameData : public RefCountLocal {
public:
  ~GameData() override;

  virtual GameType GetType() const = 0;
  // The type's one member without building a type object; null for a compound or empty type.
  virtual const GameTypeType *GetSingleType() const;
  // Conversions a class does not offer write "Bad conversion: ..." and give the neutral value.
  virtual bool GetBool() const;
  virtual float GetScalar() const;
  virtual RefString GetString() const;
  virtual const GameArrayType &GetArray() const;
  virtual GameArrayType &GetArray();
  // A new equal value with count 0, or null when the kind cannot be copied.
  virtual GameData *Clone() const { return nullptr; }
  virtual void SetReadOnly(bool readOnly) { (void)readOnly; }
  virtual bool IsReadOnly() const { return false; }
  virtual RefString GetText() const = 0;
  // Equality with a value of the same type.
  virtual bool IsEqualTo(const GameData *other) const = 0;
  virtual const char *GetTypeName() const { return "unknown"; }
  virtual bool IsNil() const { return false; }
  virtual bool CanSerialize() const { return true; }
  virtual bool IsArray() const { return false; }
  virtual int32_t ItemCount() const { return 0; }
  // Saving writes "type"; loading checks the stored "type" against the value's own type
  // (error 3 and "%s: Value type not matching: %s != %s" when they differ).
  virtual int32_t Serialize(ParamArchive &archive);
  // Creates a value while loading from "nil" and "type"; null on failure. The archive's params
  // are the GameState.
  static GameData *CreateFromArchive(ParamArchive &archive);
};

// Numbers, booleans and nothing are held inside the value (no counted block); a block is made
// for them only when something asks for the value's GameData. Every reading answers as it would
// for the block.
class GameValue final : public SerializeClass {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  GameValue() = default;
  GameValue(GameData *data) : _data(data) {}
  GameValue(const GameValue &other) = default;
  GameValue(GameValue &&other) noexcept
      : _data(std::move(other._data)), _number(other._number), _kind(other._kind) {
    other._kind = KindData;
  }
  explicit GameValue(float value) : _number(value), _kind(KindScalar) {}
  explicit GameValue(bool value) : _number(value ? 1.0f : 0.0f), _kind(KindBool) {}
  // A value of type Nothing ("nothing"), as a GameDataNothing block would be.
  static GameValue Nothing() {
    GameValue value;
    value._kind = KindNothing;
    return value;
  }
  explicit GameValue(const RefString &value);
  explicit GameValue(const GameArrayType &value);

  GameValue &operator=(const GameValue &other) = default;
  GameValue &operator=(GameValue &&other) noexcept {
    if (this != &other) {
      _data = std::move(other._data);
      _number = other._number;
      _kind = other._kind;
      other._kind = KindData;
    }
    return *this;
  }
  GameValue &operator=(float value) {
    _data.Release();
    _number = value;
    _kind = KindScalar;
    return *this;
  }
  GameValue &operator=(bool value) {
    _data.Release();
    _number = value ? 1.0f : 0.0f;
    _kind = KindBool;
    return *this;
  }
  GameValue &operator=(const RefString &value);
  GameValue &operator=(const char *value);
  GameValue &operator=(const GameArrayType &value);

  // The value's block; a number, boolean or nothing held inline gets one now.
  GameData *GetData() const {
    if (_kind != KindData)
      MakeBlock();
    return _data.GetRef();
  }
  // The block when the value has one already; null for inline numbers, booleans and nothing
  // (and for no data). For tests of kinds that always have a block (arrays, code, namespaces, ...).
  GameData *GetHeldData() const { return _kind == KindData ? _data.GetRef() : nullptr; }
  bool HasData() const { return _kind != KindData || _data.NotNull(); }
  // True for a number held inline (its type is Number); false says nothing of other values.
  bool IsHeldScalar() const { return _kind == KindScalar; }
  bool IsHeldBool() const { return _kind == KindBool; }
  bool IsHeldNothing() const { return _kind == KindNothing; }
  // The number of a value for which IsHeldScalar or IsHeldBool holds (GetScalar without tests).
  float HeldNumber() const { return _number; }
  // The simple type of a number, boolean or nothing held inline, without building a GameType;
  // null for every other value.
  const GameTypeType *HeldType() const {
    switch (_kind) {
    case KindScalar:
      return &GTypeScalar;
    case KindBool:
      return &GTypeBool;
    case KindNothing:
      return &GTypeNothing;
    default:
      return nullptr;
    }
  }
  GameType GetType() const;
  // GetType's one member without building a type object (null when it has several or none).
  const GameTypeType *SingleType() const {
    if (_kind != KindData)
      return HeldType();
    return _data ? _data->GetSingleType() : &GTypeAny;
  }
  RefString GetText() const;
  // "<null>" without data, else the type word, a space and the text ("float 5").
  RefString GetDescription() const;
  bool IsNil() const { return _kind == KindData && _data && _data->IsNil(); }
  bool GetBool() const {
    if (_kind == KindBool)
      return _number != 0.0f;
    return HasData() ? GetData()->GetBool() : false;
  }
  float GetScalar() const {
    if (_kind == KindScalar || _kind == KindBool)
      return _number;
    if (_kind == KindNothing)
      return GetData()->GetScalar();
    return _data ? _data->GetScalar() : 0.0f;
  }
  RefString GetString() const;
  const GameArrayType &GetArray() const;
  // Never equal without data or for nil; values of different types are never equal.
  bool IsEqualTo(const GameValue &other) const;
  // Makes this an independent copy of source; an uncloneable value becomes a nil of ANY and
  // "Data not cloned: %s" is logged with the description.
  void Duplicate(const GameValue &source);
  GameDataNamespace *GetNamespace() const;
  // The class "data"; a value without data is stored as nothing and nothing loads as no data.
  int32_t Serialize(ParamArchive &archive) override;

private:
  enum Kind : uint8_t { KindData, KindScalar, KindBool, KindNothing };
  void MakeBlock() const;

  mutable Ref<GameData> _data;
  float _number = 0.0f; // the inline number, or 1/0 for a boolean (0 for nothing)
  mutable Kind _kind = KindData;
};

// True when value is an array whose item array is `array`, or holds one at any depth.
bool ContainsArray(const GameArrayType &array, const GameValue &value);

// The value that look-ups give when they find nothing: a nil of ANY. Built by InitGameValues.
const GameValue &GetGlobalNil();
void InitGameValues();

class GameDataNil : public GameData {
public:
  explicit GameDataNil(const GameType &type) : _type(type) {}
  GameType GetType() const override { return _type; }
  bool GetBool() const override { return false; }
  float GetScalar() const override { return 0.0f; }
  RefString GetString() const override { return RefString(); }
  const GameArrayType &GetArray() const override;
  GameArrayType &GetArray() override;
  GameData *Clone() const override { return new GameDataNil(_type); }
  RefString GetText() const override;
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "void"; }
  bool IsNil() const override { return true; }
  int32_t Serialize(ParamArchive &archive) override;

private:
  GameType _type;
};

class GameDataNothing : public GameData {
public:
  GameType GetType() const override { return GameNothing; }
  const GameTypeType *GetSingleType() const override { return &GTypeNothing; }
  GameData *Clone() const override { return new GameDataNothing(); }
  RefString GetText() const override { return RefString("nothing"); }
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "nothing"; }
};

class GameDataScalar : public GameData {
public:
  explicit GameDataScalar(float value = 0.0f) : _value(value) {}
  GameType GetType() const override { return GameScalar; }
  const GameTypeType *GetSingleType() const override { return &GTypeScalar; }
  float GetScalar() const override { return _value; }
  GameData *Clone() const override { return new GameDataScalar(_value); }
  RefString GetText() const override;
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "float"; }
  int32_t Serialize(ParamArchive &archive) override;

private:
  float _value;
};

class GameDataBool : public GameData {
public:
  explicit GameDataBool(bool value = false) : _value(value) {}
  GameType GetType() const override { return GameBool; }
  const GameTypeType *GetSingleType() const override { return &GTypeBool; }
  bool GetBool() const override { return _value; }
  float GetScalar() const override { return _value ? 1.0f : 0.0f; }
  GameData *Clone() const override { return new GameDataBool(_value); }
  RefString GetText() const override { return RefString(_value ? "true" : "false"); }
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "bool"; }
  int32_t Serialize(ParamArchive &archive) override;

private:
  bool _value;
};

class GameDataString : public GameData {
public:
  explicit GameDataString(const RefString &value = RefString()) : _value(value) {}
  GameType GetType() const override { return GameString; }
  const GameTypeType *GetSingleType() const override { return &GTypeString; }
  RefString GetString() const override { return _value; }
  GameData *Clone() const override { return new GameDataString(_value); }
  // The text between double quotes, inner quotes not escaped.
  RefString GetText() const override;
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "string"; }
  int32_t Serialize(ParamArchive &archive) override;

private:
  RefString _value;
};

// Nesting of arrays from scripts is not followed natively beyond this depth: deeper items print
// as "..." and are not cloned.
constexpr int32_t MaxArrayNesting = 1024;

class GameDataArray : public GameData {
public:
  GameDataArray() = default;
  explicit GameDataArray(const GameArrayType &items) : _items(items) {}
  // Takes the items' storage.
  explicit GameDataArray(GameArrayType &&items) : _items(std::move(items)) {}
  // Releases nested arrays through a work list, so deep nesting never recurses.
  ~GameDataArray() override;
  GameType GetType() const override { return GameArray; }
  const GameTypeType *GetSingleType() const override { return &GTypeArray; }
  const GameArrayType &GetArray() const override { return _items; }
  GameArrayType &GetArray() override { return _items; }
  GameData *Clone() const override;
  void SetReadOnly(bool readOnly) override { _readOnly = readOnly; }
  bool IsReadOnly() const override { return _readOnly; }
  RefString GetText() const override;
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "array"; }
  // The archive form of this kind is not available yet: fails with the structure code.
  int32_t Serialize(ParamArchive &archive) override;
  bool IsArray() const override { return true; }
  int32_t ItemCount() const override { return _items.Size(); }

private:
  GameArrayType _items;
  bool _readOnly = false;
};

// One compiled instruction (script/instruction.h).
class GameInstruction;
class GameState;
struct SourceDoc;
struct SourceDocPos;

class GameDataCode : public GameData {
public:
  // Out of line: the instruction type is complete only in the .cpp.
  GameDataCode();
  explicit GameDataCode(const RefString &text);
  // Compiles text as statements in a local space of its own (parent: the current one) and an
  // evaluation context of its own, in namespace ns. A failed compile (shown by the compiler)
  // leaves no instructions and compiled false. (script/compiler.cpp)
  GameDataCode(GameState &state, const RefString &text, GameDataNamespace *ns);
  // The block whose "{" is just before pos: its text (markers and outer braces removed) and the
  // instructions compiled from doc itself, so positions keep doc's lines; pos moves past the
  // "}". Without a matching "}" raises 13 at pos in the current context and compiles nothing.
  GameDataCode(GameState &state, const SourceDoc &doc, SourceDocPos &pos, GameDataNamespace *ns);
  ~GameDataCode() override;
  GameType GetType() const override { return GameCode; }
  const GameTypeType *GetSingleType() const override { return &GTypeCode; }
  RefString GetString() const override { return _text; }
  // Shares the instruction objects.
  GameData *Clone() const override;
  RefString GetText() const override;
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "code"; }
  // The archive form of this kind is not available yet: fails with the structure code.
  int32_t Serialize(ParamArchive &archive) override;

  const RefString &GetSourceText() const { return _text; }
  AutoArray<Ref<GameInstruction>> &GetInstructions() { return _instructions; }
  bool IsCompiled() const { return _compiled; }
  void SetCompiled(bool compiled) { _compiled = compiled; }

private:
  RefString _text;
  AutoArray<Ref<GameInstruction>> _instructions;
  bool _compiled = false;
};
