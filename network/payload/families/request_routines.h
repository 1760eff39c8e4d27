// The payloads of two requests on a vehicle that its owner applies: an impulse added to an
// entity (32: force and torque for its next simulation step) and the vision modes of a crewed
// vehicle switched on or off (258). Each moves its members to or from its message in item
// order. Payloads live on the stack of a sender or a handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/world_classes.h"

class AskForAddImpulseMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 32;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Entity> vehicle;
  Vector3 force;
  Vector3 torque;
};

class AskForEnableVModeMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 258;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Transport> vehicle;
  bool enable = true;
};
