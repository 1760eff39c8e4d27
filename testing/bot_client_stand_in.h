// Test support: a stand-in for the dedicated server's own client (player 2) until the network
// client exists. It lives beside the server in one manager, so that both sides talk through the
// in-process queues: it logs in with an identity, answers the server's order to "MISSION
// RECEIVED" (a client state message of 7) with its own report of 7, and reports "GAME LOADED"
// (8) when the game asks it to send the mission statistics. It keeps the types it received.
// Header only; test-only; main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "network/component/network_component.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/payload/session_messages.h"

namespace testkit {

class BotClientStandIn : public NetworkClient {
public:
  BotClientStandIn(NetworkManager *manager, NetworkServer *server)
      : NetworkClient(manager, server, 0) {}

  bool HasTransport() const override { return true; }

  // Sends the login (type 7) through the local queue; the server takes the sender as the id.
  void Login(const PlayerIdentity &identity) {
    PlayerIdentity login = identity;
    login.dpnid = LocalClientPlayerId;
    SendMsg(ServerPlayerId, &login, MsgGuaranteed);
  }
  // Reports the client state to the server.
  void Report(int32_t state) {
    _clientState = state;
    ClientStateMessage report;
    report.clientState = state;
    SendMsg(ServerPlayerId, &report, MsgGuaranteed);
  }
  // The game's request to send the mission statistics: the game has loaded.
  void GameLoaded() override { Report(NCSGameLoaded); }

  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    (void)from;
    received.push_back(type);
    if (type != ClientStateMessage::TypeId)
      return;
    ClientStateMessage order;
    NetworkMessageContext context(message, this, false);
    if (order.TransferMsg(context) != 0)
      return;
    orders.push_back(order.clientState);
    if (order.clientState == NCSMissionReceived)
      Report(NCSMissionReceived);
  }

  std::vector<int32_t> received;
  std::vector<int32_t> orders;
};

// A manager that can be handed its two components (it owns and destroys them).
class ComponentsManager : public NetworkManager {
public:
  void Attach(NetworkServer *server, NetworkClient *client) {
    _server = server;
    _client = client;
  }
};

} // namespace testkit
