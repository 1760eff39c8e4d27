// `AIBrain` and `AIUnit` as the payloads see them: networked objects that answer the class tags
// of the unit AI, so that a received reference to anything else is no brain or no unit. A
// unit is a brain. Stand-ins of the unit AI subsystem, whose classes take these places when it
// is built. Main thread only.
#pragma once

#include "core/containers/dyn_cast.h"
#include "network/payload/network_object.h"

class AIBrain : public NetworkObject {
public:
  static const ClassToken Token;

  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }
};
inline const ClassToken AIBrain::Token = {"AIBrain"};

class AIUnit : public AIBrain {
public:
  static const ClassToken Token;

  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || AIBrain::IsKindOf(token);
  }
};
inline const ClassToken AIUnit::Token = {"AIUnit"};
