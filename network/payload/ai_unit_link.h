// `AIUnit` as the payloads see it: a networked object that answers the unit's class tag, so a
// received reference to anything else is no unit. Stand-in of the unit AI subsystem, whose unit
// class takes this place when it is built. Main thread only.
#pragma once

#include "core/containers/dyn_cast.h"
#include "network/payload/network_object.h"

class AIUnit : public NetworkObject {
public:
  static const ClassToken Token;

  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }
};
inline const ClassToken AIUnit::Token = {"AIUnit"};
