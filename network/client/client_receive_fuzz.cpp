// Hands arbitrary frames to a fresh client as if the server had sent them: format messages
// change how the later frames decode, and every decoded message goes through the dispatcher.
// Input: frames, each a 16-bit little-endian length and that many bytes; at most 64 frames.
#include <cstddef>
#include <cstdint>

#include "core/containers/core_statics.h"
#include "files/fileserver/file_server.h"
#include "network/client/network_client.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/session_messages.h"
#include "settings/global_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static NetworkManager *manager = [] {
    InitCoreStatics();
    InitFileServer();
    InitGlobalConfig();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
    return new NetworkManager();
  }();
  if (size > (1 << 16))
    return 0;
  NetworkClientImpl client(manager, NetworkClientImpl::NoTransport{});
  // A server in a session: the dispatcher takes the frames instead of dropping them.
  client.SetServerGameState(NGSSelectingMission);
  size_t at = 0;
  for (int32_t frames = 0; frames < 64 && at + 2 <= size; ++frames) {
    const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    if (length > size - at)
      break;
    NetworkMessageRaw in(data + at, int32_t(length));
    client.DecodeMessage(ServerPlayerId, in);
    if (in.GetPos() < 0 || in.GetPos() > int32_t(length))
      __builtin_trap();
    at += length;
  }
  // A close a handler asked for is carried out by the step.
  client.OnSimulate();
  return 0;
}
