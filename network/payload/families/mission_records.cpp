#include "network/payload/families/mission_records.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"

int32_t ArcadeEffects::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ArcadeEffects::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageEffects>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferString(message->condition, condition);
  context.TransferString(message->sound, sound);
  context.TransferString(message->voice, voice);
  context.TransferString(message->soundEnv, soundEnv);
  context.TransferString(message->soundDet, soundDet);
  context.TransferString(message->track, track);
  context.TransferValue(message->titleType, titleType);
  context.TransferValue(message->titleEffect, titleEffect);
  context.TransferString(message->title, title);
  return TransferResult::Ok;
}

int32_t WaypointInfo::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WaypointInfo::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageWaypoint>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->position, position);
  context.TransferValue(message->placement, placement);
  context.TransferValue(message->completitionRadius, completitionRadius);
  context.TransferValue(message->id, id);
  context.TransferValue(message->idObject, idObject);
  context.TransferValue(message->housePos, housePos);
  context.TransferValue(message->type, type);
  context.TransferValue(message->combatMode, combatMode);
  context.TransferValue(message->formation, formation);
  context.TransferValue(message->speed, speed);
  context.TransferValue(message->combat, combat);
  context.TransferValue(message->timeoutMin, timeoutMin);
  context.TransferValue(message->timeoutMid, timeoutMid);
  context.TransferValue(message->timeoutMax, timeoutMax);
  context.TransferString(message->description, description);
  context.TransferString(message->expCond, expCond);
  context.TransferString(message->expActiv, expActiv);
  context.TransferString(message->script, script);
  context.TransferValue(message->showWP, showWP);
  context.TransferArray(message->synchronizations, synchronizations);
  FAMILY_TRANSFER(TransferNestedRecord(context, message->effects, effects));
  context.TransferValue(message->visible, visible);
  return TransferResult::Ok;
}

int32_t MarkerInfo::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t MarkerInfo::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageMarker>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->position, position);
  context.TransferString(message->name, name);
  context.TransferString(message->text, text);
  context.TransferValue(message->markerType, markerType);
  context.TransferString(message->type, type);
  context.TransferString(message->colorName, colorName);
  context.TransferValue(message->alpha, alpha);
  context.TransferString(message->fillName, fillName);
  context.TransferValue(message->a, a);
  context.TransferValue(message->b, b);
  context.TransferValue(message->angle, angle);
  context.TransferValue(message->drawBorder, drawBorder);
  return TransferResult::Ok;
}
