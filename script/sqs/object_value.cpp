#include "script/sqs/object_value.h"

#include "core/containers/locked_object_link.h"

GameValue MakeObjectValue(const LockedObjectLink &object) {
  (void)object;
  return GameValue();
}
