// `NetworkObject`: the base of every replicated object (world objects, AI structures, the
// client's own info object): its network identity, its position, whether this machine owns it,
// how long a remote copy may wait for its next position update, the error its last sent state
// has built up, and the common part of its create and update messages. `ClientInfoObject`: the
// client's replicated object that tells the server where its camera is. Main thread only; the
// reference counts of objects and trackers change atomically.
#pragma once

#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_id.h"
#include "network/messages/network_simple_object.h"

// "Never updated": the smallest time, standing for long ago.
constexpr int32_t NetworkTimeNever = int32_t(0x80000001u);

// The network manager's answer whether the client's connection has stalled (more than 10 s
// without data at its last frame); false while there is no client component. Stand-in until
// the network manager installs its query; null restores the stand-in.
bool IsConnectionStalled();
void SetConnectionStalledSource(bool (*source)());

// Milliseconds of network time: the clock the components stamp messages with.
int32_t NetworkTimeNow();

class NetworkObject : public RemoveSoftLinks, public NetworkSimpleObject {
public:
  static const ClassToken Token;

  NetworkObject() = default;
  NetworkObject(const NetworkObject &) = delete;
  NetworkObject &operator=(const NetworkObject &) = delete;
  ~NetworkObject() override = default;

  ObjectId GetObjectId() const override { return ObjectId(); }
  // Names the object in log lines; null by default.
  virtual RefString GetDebugName() const { return RefString(); }
  virtual void SetNetworkId(const NetworkId &id) = 0;
  virtual NetworkId GetNetworkId() const = 0;
  // The position written into "objectPosition".
  virtual Vector3 GetCurrentPosition() const = 0;
  // The position others aim at; soldiers answer their own.
  virtual Vector3 GetAimedPosition() const { return GetCurrentPosition(); }
  // True when this machine simulates the object.
  virtual bool IsLocal() const = 0;
  virtual void SetLocal(bool local) = 0;
  // Removes the object from the game.
  virtual void DestroyObject() = 0;
  // Seconds within which the next position update of a remote copy must arrive.
  virtual float GetMaxUpdateInterval() const { return 10.0f; }
  // Local: the connection has stalled. Remote: no position update arrived in time.
  virtual bool IsUpdateOverdue() const;
  // The common part of every create and update message; derived classes call it first.
  int32_t TransferMsg(NetworkMessageContext &context) override;
  // The error built up since the context's message (of the context's class) was made.
  virtual float CalculateError(NetworkMessageContext &context);
  // `Lock`, `Unlock` and `IsStatic` (a static landscape object keeps its landscape cell loaded
  // while locked) come from `RemoveSoftLinks`, where locked links reach them.
  // True when the object's tracker keeps the object's own id; reports it otherwise.
  bool CheckLinkTracker() const;
  // The size in bytes of the object's class.
  virtual int32_t GetObjectSize() const = 0;
  // True for the tokens of the object's class and of its bases.
  virtual bool IsKindOf(const ClassToken *token) const { return token == &Token; }

  int32_t GetLastUpdateTime() const { return _lastUpdateTime; }
  int32_t GetNextUpdateTime() const { return _nextUpdateTime; }

  // The age error of a message made at `messageTime`: seconds of age times 0.005 for the
  // position update class, 0.002 for the others.
  static float AgeError(int32_t messageTime, NetworkMessageClass messageClass);

private:
  int32_t _lastUpdateTime = NetworkTimeNever;
  int32_t _nextUpdateTime = NetworkTimeNever;
};

class ClientInfoObject : public NetworkObject {
public:
  static const ClassToken Token;
  // The camera position while there is no camera.
  static constexpr float NoPosition = -3.4028235e38f;

  ClientInfoObject() = default;

  int32_t GetNMType(NetworkMessageClass messageClass) const override;
  RefString GetDebugName() const override { return RefString("ClientInfoObject"); }
  void SetNetworkId(const NetworkId &id) override { _networkId = id; }
  NetworkId GetNetworkId() const override { return _networkId; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return true; }
  void SetLocal(bool local) override { (void)local; }
  void DestroyObject() override {}
  int32_t TransferMsg(NetworkMessageContext &context) override;
  float CalculateError(NetworkMessageContext &context) override;
  int32_t GetObjectSize() const override { return int32_t(sizeof(ClientInfoObject)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }

  // The camera source: the camera's position, or false without a camera. Stand-in until the
  // client installs its camera query; null restores the stand-in (no camera).
  static void SetCameraSource(bool (*source)(Vector3 &position));

  NetworkId _networkId;
  Vector3 cameraPosition{NoPosition, NoPosition, NoPosition};
  int32_t dpnid = 0;

private:
  static Vector3 CurrentCamera();
};
