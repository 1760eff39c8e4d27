// The voice set-up's plain functions: the raw-packet filter the client gives its voice channel
// (NAT negotiation packets go to the matchmaking kit), the kit's completion callback of a
// negotiation, and the voice mask of the game configuration. The filter runs on the thread that
// receives the voice channel's datagrams and takes only the kit lock; the rest runs on the main
// thread.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "core/containers/ref_string.h"

// The first bytes of every NAT negotiation packet of the matchmaking kit.
constexpr uint8_t NatNegotiationMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

// A datagram of more than 5 bytes that starts with the magic is handed to the kit under the kit
// lock: true, consumed. Any other one is not examined further: false, the voice client reads it.
bool FilterNatNegotiationPacket(const uint8_t *data, int32_t length, const sockaddr_in &from,
                                void *context);

// The kit's completion of a negotiation the client started; `user` carries the player id.
// Called under the kit lock (the network manager's kit step): the outcome (success for result
// 0, with the negotiated address) is only recorded with the manager's client component, which
// sends it after the lock (`NetworkClientImpl::FlushNatNegotiationResults`). Nothing without a
// client component.
void OnNatNegotiationCompleted(int32_t result, int socket, const sockaddr_in *remote, void *user);

// The four values of "CfgVoiceMask" >> name in the order "specEnergyWeight", "pitchScale",
// "whisperValue", "roboticValue": false when the mask class does not exist (a missing
// "CfgVoiceMask" is reported by the configuration).
bool ReadVoiceMask(const RefString &name, float values[4]);
