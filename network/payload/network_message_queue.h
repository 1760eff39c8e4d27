// `NetworkMessageQueue`: the messages of one connection as a component holds them, {type id,
// message} records; as a payload it is the aggregate type and transfers nothing (the encoder
// writes the aggregate's content). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "network/component/network_component.h"
#include "network/messages/network_simple_object.h"

class NetworkMessageQueue : public NetworkSimpleObject, public AutoArray<NetworkMessageQueueItem> {
public:
  // The aggregate type, whatever the class.
  static constexpr int32_t AggregateType = 3;

  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    (void)messageClass;
    return AggregateType;
  }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    (void)context;
    return TransferResult::Ok;
  }
};
