#include "mission/missiondirs/namespace_list.h"

AutoArray<GameDataNamespace *> &NamespaceList() {
  static AutoArray<GameDataNamespace *> list;
  return list;
}
