// Script types: one record per registered simple type and the `GameType` set over them.
// Records are static and live for the whole run; `GameType` is a plain value. Main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

class GameData;
class ParamArchive;

using CreateGameDataFunction = GameData *(*)(ParamArchive *archive);

// One registered simple type. `order` fixes the ascending order of compound lists; every record
// has its own order value.
struct GameTypeType {
  const char *name;
  CreateGameDataFunction create;
  const char *displayName;
  int32_t order;
};

// Empty (no type), simple (one record) or compound (two or more records, ascending by order).
class GameType : public SerializeClass {
public:
  GameType() = default;
  GameType(const GameTypeType *single) : _single(single) {}
  GameType &operator=(GameType &&other) noexcept;
  GameType(const GameType &other);
  GameType(GameType &&other) noexcept : _single(other._single), _compound(other._compound) {
    other._single = nullptr;
    other._compound = nullptr;
  }
  GameType &operator=(const GameType &other);
  ~GameType() override;
  // The member names as the array "type"; loading (first pass only) reads names through the
  // archive's GameState, skips unknown ones and turns an empty name into ANY.
  int32_t Serialize(ParamArchive &archive) override;

  bool IsEmpty() const { return !_single && !_compound; }
  bool IsCompound() const { return _compound != nullptr; }
  const GameTypeType *GetSingle() const { return _single; }
  // Members in ascending order (one for a simple type, none for the empty type).
  int32_t MemberCount() const;
  const GameTypeType *Member(int32_t i) const;

  bool operator==(const GameType &other) const;
  bool operator!=(const GameType &other) const { return !(*this == other); }
  GameType operator&(const GameType &other) const;
  GameType &operator&=(const GameType &other);
  GameType operator|(const GameType &other) const;
  GameType &operator|=(const GameType &other);

private:
  using List = AutoArray<const GameTypeType *>;
  void SetList(List &list);

  const GameTypeType *_single = nullptr;
  List *_compound = nullptr;
};

// The fourteen core records, in registration order.
extern const GameTypeType GTypeScalar, GTypeBool, GTypeArray, GTypeString, GTypeNothing, GTypeAny,
    GTypeNamespace, GTypeIf, GTypeWhile, GTypeFor, GTypeSwitch, GTypeException, GTypeWith,
    GTypeCode;

extern GameType GameScalar, GameBool, GameArray, GameString, GameNothing, GameAny, GameNamespace,
    GameIf, GameWhile, GameFor, GameSwitch, GameException, GameWith, GameCode;
extern GameType GameStringOrArray, GameCodeOrString, GameControlStructure;

// Builds the type constants; part of the script core's start-up (idempotent).
void InitGameTypes();
