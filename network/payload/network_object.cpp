#include "network/payload/network_object.h"

#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message.h"

namespace {

bool NoStall() { return false; }
bool (*ConnectionStalledSource)() = NoStall;

bool NoCamera(Vector3 &position) {
  (void)position;
  return false;
}
bool (*CameraSource)(Vector3 &position) = NoCamera;

// Squared camera distances are capped here: beyond it the camera is simply far away.
constexpr float MaxCameraError = 1000000.0f;

} // namespace

bool IsConnectionStalled() { return ConnectionStalledSource(); }

void SetConnectionStalledSource(bool (*source)()) {
  ConnectionStalledSource = source != nullptr ? source : NoStall;
}

int32_t NetworkTimeNow() { return GlobalGameTime(); }

const ClassToken NetworkObject::Token = {"NetworkObject"};
const ClassToken ClientInfoObject::Token = {"ClientInfoObject"};

bool NetworkObject::IsUpdateOverdue() const {
  if (IsLocal())
    return IsConnectionStalled();
  if (_nextUpdateTime == NetworkTimeNever)
    return true;
  // Wrap-safe: the difference of the two ticks decides.
  return int32_t(uint32_t(NetworkTimeNow()) - uint32_t(_nextUpdateTime)) > 0;
}

int32_t NetworkObject::TransferMsg(NetworkMessageContext &context) {
  auto *message = static_cast<NetworkMessageNetworkObject *>(context.message);
  if (context.sending) {
    const NetworkId id = GetNetworkId();
    message->objectCreator = id.creator;
    message->objectId = id.id;
    message->objectPosition = GetCurrentPosition();
  } else if (context.msgClass == NMCUpdatePosition) {
    _lastUpdateTime = NetworkTimeNow();
    const float interval = float(GetMaxUpdateInterval() * 1000.0f + 0.5f);
    const uint32_t step = uint32_t(int64_t(std::floor(interval)));
    _nextUpdateTime = int32_t(uint32_t(_lastUpdateTime) + step);
  }
  return TransferResult::Ok;
}

float NetworkObject::AgeError(int32_t messageTime, NetworkMessageClass messageClass) {
  const int32_t age = int32_t(uint32_t(NetworkTimeNow()) - uint32_t(messageTime));
  const double factor = messageClass == NMCUpdatePosition ? 0.005 : 0.002;
  return float(double(age) * 0.001 * factor);
}

float NetworkObject::CalculateError(NetworkMessageContext &context) {
  if (context.message == nullptr)
    return 0.0f;
  return AgeError(context.message->GetTime(), context.msgClass);
}

bool NetworkObject::CheckLinkTracker() const {
  const ObjectId own = GetObjectId();
  const SoftLinkTracker *tracker = GetSoftLinkTracker();
  if (own.IsNull() || tracker == nullptr)
    return true;
  const RemoveSoftLinks *object = tracker->GetObject();
  const ObjectId tracked = object != nullptr ? object->GetObjectId() : tracker->GetId();
  if (tracked == own)
    return true;
  const RefString name = GetDebugName();
  ReportLog("Bad link tracker for %s", name.Data() != nullptr ? name.Data() : "");
  return false;
}

int32_t ClientInfoObject::GetNMType(NetworkMessageClass messageClass) const {
  switch (messageClass) {
  case NMCUpdateGeneric:
    return NetworkMessageUpdateClientInfo::TypeId;
  case NMCUpdatePosition:
    return NetworkMessageUpdateClientInfoDpid::TypeId;
  default:
    return NoMessageType;
  }
}

void ClientInfoObject::SetCameraSource(bool (*source)(Vector3 &position)) {
  CameraSource = source != nullptr ? source : NoCamera;
}

Vector3 ClientInfoObject::CurrentCamera() {
  Vector3 position;
  if (!CameraSource(position))
    return Vector3(NoPosition, NoPosition, NoPosition);
  return position;
}

int32_t ClientInfoObject::TransferMsg(NetworkMessageContext &context) {
  const int32_t base = NetworkObject::TransferMsg(context);
  if (TransferResult::Stops(base))
    return base;
  if (context.msgClass == NMCUpdateGeneric) {
    auto *message = static_cast<NetworkMessageUpdateClientInfo *>(context.message);
    if (context.sending)
      cameraPosition = CurrentCamera();
    context.TransferValue(message->cameraPosition, cameraPosition);
  } else if (context.msgClass == NMCUpdatePosition) {
    auto *message = static_cast<NetworkMessageUpdateClientInfoDpid *>(context.message);
    context.TransferValue(message->cameraPosition, cameraPosition);
    context.TransferValue(message->dpnid, dpnid);
  }
  return TransferResult::Ok;
}

float ClientInfoObject::CalculateError(NetworkMessageContext &context) {
  if (context.msgClass == NMCUpdatePosition)
    return 0.0f;
  const float age = NetworkObject::CalculateError(context);
  if (context.msgClass != NMCUpdateGeneric)
    return age;
  // The squared distance counts as unbounded when either position is unknown, when there is no
  // earlier message and while sending; the message itself is left as it is.
  float distance2 = MaxCameraError;
  const Vector3 camera = CurrentCamera();
  if (context.message != nullptr && !context.sending && camera.x != NoPosition) {
    const auto *message = static_cast<const NetworkMessageUpdateClientInfo *>(context.message);
    if (message->cameraPosition.x != NoPosition)
      distance2 = std::min((message->cameraPosition - camera).SquareSize(), MaxCameraError);
  }
  return age + distance2;
}
