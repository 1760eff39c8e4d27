// Auxiliary values that control-structure commands build and consume: IF, WHILE, WITH, FOR,
// SWITCH and EXCEPTION. Main thread only.
#pragma once

#include <cstdint>

#include "script/game_value.h"

class ParamArchive;
class GameVarSpace;

class GameDataIf : public GameDataBool {
public:
  explicit GameDataIf(bool condition = false) : GameDataBool(condition) {}
  GameType GetType() const override { return GameIf; }
  const GameTypeType *GetSingleType() const override { return &GTypeIf; }
  GameData *Clone() const override { return new GameDataIf(GetBool()); }
  const char *GetTypeName() const override { return "if"; }
};

class GameDataWhile : public GameData {
public:
  explicit GameDataWhile(GameData *condition = nullptr) : _condition(condition) {}
  ~GameDataWhile() override;
  GameType GetType() const override { return GameWhile; }
  const GameTypeType *GetSingleType() const override { return &GTypeWhile; }
  RefString GetString() const override;
  GameData *Clone() const override { return new GameDataWhile(_condition); }
  RefString GetText() const override;
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "while"; }
  // The class "code" holding the condition.
  int32_t Serialize(ParamArchive &archive) override;
  GameData *GetCondition() const { return _condition; }

private:
  Ref<GameData> _condition;
};

class GameDataWith : public GameData {
public:
  explicit GameDataWith(GameDataNamespace *ns = nullptr);
  ~GameDataWith() override;
  GameType GetType() const override { return GameWith; }
  const GameTypeType *GetSingleType() const override { return &GTypeWith; }
  RefString GetString() const override { return RefString("namespace"); }
  GameData *Clone() const override;
  RefString GetText() const override { return RefString("namespace"); }
  bool IsEqualTo(const GameData *other) const override;
  const char *GetTypeName() const override { return "with"; }
  // The class "namespace" holding the namespace.
  int32_t Serialize(ParamArchive &archive) override;
  GameDataNamespace *GetNamespace() const;

private:
  Ref<GameData> _namespace; // always a GameDataNamespace or null
};

class GameDataForClass : public GameData {
public:
  GameDataForClass() = default;
  explicit GameDataForClass(const RefString &varName) : _varName(varName) {}
  ~GameDataForClass() override;
  GameType GetType() const override { return GameFor; }
  const GameTypeType *GetSingleType() const override { return &GTypeFor; }
  GameData *Clone() const override { return new GameDataForClass(*this); }
  RefString GetText() const override { return RefString("ForType <invisible>"); }
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "ForType"; }

  RefString _varName;
  float _from = 0.0f, _to = 0.0f, _step = 1.0f;
  GameValue _initCode, _stepCode, _conditionCode;
};

class GameDataSwitch : public GameData {
public:
  // 0: no case matched yet; 1: a case matched and waits for its block; 2: a block is chosen.
  enum State : int32_t { NoMatch = 0, Matched = 1, Chosen = 2 };

  GameDataSwitch() = default;
  explicit GameDataSwitch(const GameValue &value) : _value(value) {}
  ~GameDataSwitch() override;
  GameType GetType() const override { return GameSwitch; }
  const GameTypeType *GetSingleType() const override { return &GTypeSwitch; }
  GameData *Clone() const override { return new GameDataSwitch(*this); }
  RefString GetText() const override { return _value.GetText(); }
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "Switch <invisible>"; }

  int32_t _state = NoMatch;
  GameValue _value, _chosenCode, _defaultCode;
};

class GameDataException : public GameData {
public:
  GameDataException() = default;
  GameDataException(GameVarSpace *space, const GameValue &tryCode)
      : _space(space), _tryCode(tryCode) {}
  ~GameDataException() override;
  GameType GetType() const override { return GameException; }
  const GameTypeType *GetSingleType() const override { return &GTypeException; }
  // The copy holds no thrown value.
  GameData *Clone() const override { return new GameDataException(_space, _tryCode); }
  RefString GetText() const override { return RefString("ExceptionType <invisible>"); }
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "GameExceptionHelpType"; }

  GameVarSpace *_space = nullptr; // current when "try" ran; not owned
  GameValue _thrown;
  bool _caught = false;
  GameValue _tryCode;
};

// Create functions of the control-structure type records.
GameData *CreateGameDataIf(ParamArchive *archive);
GameData *CreateGameDataWhile(ParamArchive *archive);
GameData *CreateGameDataFor(ParamArchive *archive);
GameData *CreateGameDataSwitch(ParamArchive *archive);
GameData *CreateGameDataException(ParamArchive *archive);
GameData *CreateGameDataWith(ParamArchive *archive);
