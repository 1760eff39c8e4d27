#include "script/game_type.h"

#include <new>

GameType::GameType(const GameType &other) : _single(other._single) {
  if (other._compound)
    _compound = new List(*other._compound);
}

GameType &GameType::operator=(const GameType &other) {
  if (this == &other)
    return *this;
  List *copy = other._compound ? new List(*other._compound) : nullptr;
  delete _compound;
  _compound = copy;
  _single = other._single;
  return *this;
}

GameType::~GameType() { delete _compound; }

GameType &GameType::operator=(GameType &&other) noexcept {
  if (this != &other) {
    delete _compound;
    _single = other._single;
    _compound = other._compound;
    other._single = nullptr;
    other._compound = nullptr;
  }
  return *this;
}

int32_t GameType::MemberCount() const {
  if (_compound)
    return _compound->Size();
  return _single ? 1 : 0;
}

const GameTypeType *GameType::Member(int32_t i) const {
  if (_compound)
    return (*_compound)[i];
  return _single;
}

void GameType::SetList(List &list) {
  delete _compound;
  _compound = nullptr;
  _single = nullptr;
  if (list.Size() == 1)
    _single = list[0];
  else if (list.Size() > 1) {
    _compound = new List();
    _compound->Move(list);
  }
}

bool GameType::operator==(const GameType &other) const {
  if (_compound && other._compound) {
    if (_compound->Size() != other._compound->Size())
      return false;
    for (int32_t i = 0; i < _compound->Size(); ++i)
      if ((*_compound)[i] != (*other._compound)[i])
        return false;
    return true;
  }
  if (_compound || other._compound)
    return false;
  return _single == other._single;
}

GameType GameType::operator&(const GameType &other) const {
  if (_single == &GTypeAny)
    return other;
  if (other._single == &GTypeAny)
    return *this;
  GameType result(*this);
  result &= other;
  return result;
}

GameType &GameType::operator&=(const GameType &other) {
  int32_t na = MemberCount(), nb = other.MemberCount();
  List list;
  list.Realloc(na > nb ? na : nb);
  int32_t i = 0, j = 0;
  while (i < na && j < nb) {
    const GameTypeType *a = Member(i), *b = other.Member(j);
    if (a == b) {
      list.Add(a);
      ++i, ++j;
    } else if (a->order < b->order)
      ++i;
    else
      ++j;
  }
  SetList(list);
  return *this;
}

GameType GameType::operator|(const GameType &other) const {
  GameType result(*this);
  result |= other;
  return result;
}

GameType &GameType::operator|=(const GameType &other) {
  if (_single == &GTypeAny)
    return *this;
  if (other._single == &GTypeAny)
    return *this = other;
  int32_t na = MemberCount(), nb = other.MemberCount();
  List list;
  list.Realloc(na + nb > 0 ? na + nb : 1);
  int32_t i = 0, j = 0;
  while (i < na || j < nb) {
    const GameTypeType *a = i < na ? Member(i) : nullptr;
    const GameTypeType *b = j < nb ? other.Member(j) : nullptr;
    if (a && b && a == b) {
      list.Add(a);
      ++i, ++j;
    } else if (a && (!b || a->order < b->order)) {
      list.Add(a);
      ++i;
    } else {
      list.Add(b);
      ++j;
    }
  }
  SetList(list);
  return *this;
}

GameType GameScalar, GameBool, GameArray, GameString, GameNothing, GameAny, GameNamespace, GameIf,
    GameWhile, GameFor, GameSwitch, GameException, GameWith, GameCode;
GameType GameStringOrArray, GameCodeOrString, GameControlStructure;

void InitGameTypes() {
  GameScalar = GameType(&GTypeScalar);
  GameBool = GameType(&GTypeBool);
  GameArray = GameType(&GTypeArray);
  GameString = GameType(&GTypeString);
  GameNothing = GameType(&GTypeNothing);
  GameAny = GameType(&GTypeAny);
  GameNamespace = GameType(&GTypeNamespace);
  GameIf = GameType(&GTypeIf);
  GameWhile = GameType(&GTypeWhile);
  GameFor = GameType(&GTypeFor);
  GameSwitch = GameType(&GTypeSwitch);
  GameException = GameType(&GTypeException);
  GameWith = GameType(&GTypeWith);
  GameCode = GameType(&GTypeCode);
  GameStringOrArray = GameString | GameArray;
  GameCodeOrString = GameCode | GameString;
  GameControlStructure = GameIf | GameWhile | GameFor | GameSwitch | GameException | GameWith;
}
