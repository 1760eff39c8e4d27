#include "script/control_values.h"

#include "script/game_variable.h"

namespace {

// Same object, or both present, of equal type and equal by value.
bool SameOrEqual(const GameData *a, const GameData *b) {
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  return a->GetType() == b->GetType() && a->IsEqualTo(b);
}

} // namespace

GameDataWhile::~GameDataWhile() = default;

RefString GameDataWhile::GetString() const {
  return _condition ? _condition->GetString() : RefString();
}

RefString GameDataWhile::GetText() const {
  return _condition ? _condition->GetText() : RefString();
}

bool GameDataWhile::IsEqualTo(const GameData *other) const {
  return SameOrEqual(_condition, static_cast<const GameDataWhile *>(other)->_condition);
}

GameDataWith::GameDataWith(GameDataNamespace *ns) : _namespace(ns) {}
GameDataWith::~GameDataWith() = default;

GameData *GameDataWith::Clone() const { return new GameDataWith(GetNamespace()); }

GameDataNamespace *GameDataWith::GetNamespace() const {
  return static_cast<GameDataNamespace *>(_namespace.GetRef());
}

bool GameDataWith::IsEqualTo(const GameData *other) const {
  return SameOrEqual(_namespace, static_cast<const GameDataWith *>(other)->_namespace);
}

GameDataForClass::~GameDataForClass() = default;
GameDataSwitch::~GameDataSwitch() = default;
GameDataException::~GameDataException() = default;

GameData *CreateGameDataIf(ParamArchive *) { return new GameDataIf(false); }
GameData *CreateGameDataWhile(ParamArchive *) { return new GameDataWhile(); }
GameData *CreateGameDataFor(ParamArchive *) { return new GameDataForClass(); }
GameData *CreateGameDataSwitch(ParamArchive *) { return new GameDataSwitch(); }
GameData *CreateGameDataException(ParamArchive *) { return new GameDataException(); }
GameData *CreateGameDataWith(ParamArchive *) { return new GameDataWith(); }
