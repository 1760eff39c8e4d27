#include "network/transport/net_channel.h"

#include <atomic>

namespace {
constinit std::atomic<uint32_t> NextChannelNumber{0};
} // namespace

NetChannel::NetChannel() : _channelNumber(NextChannelNumber.fetch_add(1)) {}

NetChannel::~NetChannel() = default;
