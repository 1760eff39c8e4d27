// The messages of plain world objects: which types describe them, what travels in those
// messages, how far a sent damage update has drifted from the object, and the formats of the
// three types. Entities call these first and add their own.
#include <cmath>

#include "engine/objects/object.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_format.h"

namespace {

constexpr int32_t CreateObjectType = NetworkMessageCreateObject::TypeId;
constexpr int32_t UpdateObjectType = NetworkMessageUpdateObject::TypeId;
constexpr int32_t UpdateDamageObjectType = NetworkMessageUpdateDamageObject::TypeId;

// The type whose format a message class of a plain object uses: its own type, or the create
// type (the common items alone) for a class without one.
int32_t FormatTypeOf(NetworkMessageClass messageClass) {
  switch (messageClass) {
  case NMCUpdateGeneric:
    return UpdateObjectType;
  case NMCUpdateDamage:
    return UpdateDamageObjectType;
  default:
    return CreateObjectType;
  }
}

} // namespace

int32_t Object::GetNMType(NetworkMessageClass messageClass) const {
  switch (messageClass) {
  case NMCCreate:
    return CreateObjectType;
  case NMCUpdateGeneric:
    return UpdateObjectType;
  case NMCUpdateDamage:
    return UpdateDamageObjectType;
  default:
    return NoMessageType;
  }
}

int32_t Object::TransferMsg(NetworkMessageContext &context) {
  const int32_t common = NetworkObject::TransferMsg(context);
  if (TransferResult::Stops(common))
    return common;
  if (context.message == nullptr)
    return TransferResult::Ok;
  if (context.msgClass == NMCUpdateGeneric) {
    auto *message = static_cast<NetworkMessageUpdateObject *>(context.message);
    if (context.sending) {
      message->canSmoke = CanSmoke();
      message->destroyed = float(destroyPhase) * (1.0f / 255.0f);
    } else {
      SetFlag(FlagCanSmoke, message->canSmoke);
      SetDestroyPhaseFraction(message->destroyed);
    }
  } else if (context.msgClass == NMCUpdateDamage) {
    auto *message = static_cast<NetworkMessageUpdateDamageObject *>(context.message);
    if (context.sending) {
      message->isDestroyed = IsDestroyed();
      message->dammage = GetTotalDamage();
    } else {
      SetFlag(FlagIsDestroyed, message->isDestroyed);
      SetTotalDamage(message->dammage);
    }
  }
  return TransferResult::Ok;
}

float Object::CalculateError(NetworkMessageContext &context) {
  float error = NetworkObject::CalculateError(context);
  if (context.msgClass != NMCUpdateDamage || context.message == nullptr)
    return error;
  const auto *sent = static_cast<const NetworkMessageUpdateDamageObject *>(context.message);
  if (sent->isDestroyed != IsDestroyed())
    error += 10000.0f;
  return error + 10.0f * std::fabs(sent->dammage - GetTotalDamage());
}

void Object::CreateFormat(NetworkMessageClass messageClass, NetworkMessageFormat &format) {
  const NetworkMessageTypeInfo &row = GetMessageCatalogue()[FormatTypeOf(messageClass)];
  if (row.build != nullptr)
    row.build(messageClass, format);
}

void Object::BindFormatOffsets(NetworkMessageClass messageClass, NetworkMessageFormatBase &format) {
  switch (FormatTypeOf(messageClass)) {
  case UpdateObjectType:
    NetworkMessageUpdateObject::BindFormatOffsets(format);
    break;
  case UpdateDamageObjectType:
    NetworkMessageUpdateDamageObject::BindFormatOffsets(format);
    break;
  default:
    NetworkMessageCreateObject::BindFormatOffsets(format);
    break;
  }
}
