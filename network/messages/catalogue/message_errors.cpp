// The error operations that message classes of the catalogue declare as their own ("hook" rows
// of messages.tsv). `previous` is always a message of the same class, sent earlier for the same
// object or player.
#include <cmath>
#include <cstdlib>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

// The client's camera: the error is how far the camera has moved since the message sent last.
float NetworkMessageUpdateClientInfo::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessageUpdateClientInfo &>(previous);
  return NetworkMessageNetworkObject::CalculateError(previous) +
         cameraPosition.Distance(sent.cameraPosition);
}

float NetworkMessageUpdateClientInfoDpid::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessageUpdateClientInfoDpid &>(previous);
  return NetworkMessageNetworkObject::CalculateError(previous) +
         cameraPosition.Distance(sent.cameraPosition);
}

namespace {

float Difference(int32_t now, int32_t sent) {
  return float(std::abs(int64_t(now) - int64_t(sent)));
}

} // namespace

// A player's connection statistics: pings and bandwidths weigh 0.1 per unit, the average ping,
// the desynchronisation and the rights 10; the player id does not count.
float NetworkMessagePlayerUpdate::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessagePlayerUpdate &>(previous);
  return 0.1f * (Difference(minPing, sent.minPing) + Difference(maxPing, sent.maxPing) +
                 Difference(minBandwidth, sent.minBandwidth) +
                 Difference(avgBandwidth, sent.avgBandwidth) +
                 Difference(maxBandwidth, sent.maxBandwidth)) +
         10.0f * (Difference(avgPing, sent.avgPing) + Difference(desync, sent.desync) +
                  Difference(rights, sent.rights));
}

// A plain object's damage: a flipped destroyed flag weighs 10000, the damage 100 per unit of
// difference.
float NetworkMessageUpdateDamageObject::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessageUpdateDamageObject &>(previous);
  float error = NetworkMessageNetworkObject::CalculateError(previous);
  if (isDestroyed != sent.isDestroyed)
    error += 10000.0f;
  return error + 100.0f * std::fabs(dammage - sent.dammage);
}
