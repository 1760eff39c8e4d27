// The payloads of crew, movement, attachment and ownership: a person's unit (19), getting in,
// out and changing seats (26-29), moving and placing objects (33, 34), deleting vehicles (132),
// get-in orders and permissions (221, 222), airport sides (223), attaching and detaching objects
// (233, 234), remote control (269) and the ownership handshake (61, 270). Every reference is a
// soft link to an object of the named class. Seats, cargo indices and action types are not
// checked here: the receiving vehicle refuses what it does not have. Payloads live on the stack
// of a sender or a handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/soft_link.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/families/world_classes.h"

class AttachPersonMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 19;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> person;
  SoftLink<AIBrain> unit;
};

// Seats by `position`: 1 commander, 2 driver, 3 gunner, 4 cargo seat `cargoIndex` (negative:
// any free one), 5 the turret `turret`.
class AskForGetInMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 26;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> soldier;
  SoftLink<Transport> vehicle;
  int32_t position = 0;
  SoftLink<Turret> turret;
  // An unsigned varint on the wire: -1 travels as its 32-bit pattern.
  int32_t cargoIndex = -1;
};

class AskForGetOutMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 27;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> soldier;
  SoftLink<Transport> vehicle;
  SoftLink<Turret> turret;
  bool parachute = false;
  bool eject = false;
};

class AskWaitForGetOutMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 28;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Transport> vehicle;
  SoftLink<AIUnit> unit;
};

// `type` is the action of the move: 37 "MoveToDriver", 38 "MoveToPilot", 39 "MoveToGunner", 40
// "MoveToCommander", 41 "MoveToCargo" (seat `cargoIndex`), 42 "MoveToTurret" (`turret`).
class AskForChangePositionMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 29;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> soldier;
  SoftLink<Transport> vehicle;
  int32_t type = 37;
  SoftLink<Turret> turret;
  int32_t cargoIndex = -1;
};

class AskForMoveVectorMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 33;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Object> vehicle;
  Vector3 pos;
};

class AskForMoveMatrixMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 34;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Object> vehicle;
  Vector3 pos;
  Matrix3 orient = Matrix3Identity;
};

// The object {creator, id} now belongs to player `owner`; `disconnected`: the previous owner
// has left.
class ChangeOwnerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 61;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  int32_t owner = 1;
  bool disconnected = false;
};

class AskForDeleteVehicleMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 132;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Entity> vehicle;
};

class AskForOrderGetInMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 221;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIBrain> unit;
  bool flag = false;
};

class AskForAllowGetInMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 222;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIBrain> unit;
  bool flag = false;
};

class AskForAirportSetSideMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 223;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t airportId = 0;
  int32_t side = 0;
};

class AttachObjectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 233;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Object> obj;
  SoftLink<Object> attachTo;
  // A memory point of the model of `attachTo`, -1 for none.
  int32_t memIndex = -1;
  Vector3 pos;
  int32_t flags = 0;
};

class DetachObjectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 234;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Object> obj;
};

class AskRemoteControlledMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 269;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIBrain> whom;
  SoftLink<Person> who;
};

class OwnerChangedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 270;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
};
