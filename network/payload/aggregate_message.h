// `MessagesMessage`: the payload of the aggregate type 3, which only marks a frame that packs
// several messages; the encoder writes and the decoder unpacks the packed messages, so the
// payload transfers nothing. Main thread only.
#pragma once

#include <cstdint>

#include "network/messages/network_simple_object.h"

class MessagesMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 3;

  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override {
    (void)messageClass;
    return TypeId;
  }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    (void)context;
    return TransferResult::Ok;
  }
};
