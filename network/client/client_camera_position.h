// `ClientCameraPositionObject`: the networked object by which a client tells the others where
// its player's camera is (created by type 267, updated by type 268). The client makes its own
// at construction and announces it when play starts; the World keeps the others' (seam). Main
// thread only.
#pragma once

#include <cstdint>

#include "core/math/vector3.h"
#include "network/payload/network_object.h"

class ClientCameraPositionObject : public NetworkObject {
public:
  static const ClassToken Token;
  // The position while none is known.
  static constexpr float NoPosition = -3.4028235e38f;

  // A new object: position unset, local.
  ClientCameraPositionObject() = default;

  // Create messages: 267; class 0 (generic update): 268; no other class.
  int32_t GetNMType(NetworkMessageClass messageClass) const override;
  RefString GetDebugName() const override { return RefString("ClientCameraPositionObject"); }
  void SetNetworkId(const NetworkId &id) override { _networkId = id; }
  NetworkId GetNetworkId() const override { return _networkId; }
  Vector3 GetCurrentPosition() const override { return position; }
  bool IsLocal() const override { return _local; }
  void SetLocal(bool local) override { _local = local; }
  void DestroyObject() override {}
  // The create message carries "dpnid" (the player), the update "position".
  int32_t TransferMsg(NetworkMessageContext &context) override;
  int32_t GetObjectSize() const override { return int32_t(sizeof(ClientCameraPositionObject)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }

  Vector3 position{NoPosition, NoPosition, NoPosition};
  int32_t dpnid = 0;

private:
  NetworkId _networkId;
  bool _local = true;
};
