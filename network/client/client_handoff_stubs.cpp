// Placeholders of the dispatcher and the voice set-up until their own sources replace them: the
// format, server state and client state messages are handled, everything else is dropped; the
// voice is not started.
#include "network/client/network_client.h"
#include "network/payload/session_messages.h"

void NetworkClientImpl::OnMessage(int32_t from, NetworkMessage *message, int32_t type) {
  (void)from;
  if (_serverState == 0 || message == nullptr)
    return;
  NetworkMessageContext context(message, this, false);
  switch (type) {
  case 1:
    OnMsgFormat(message);
    break;
  case ServerStateMessage::TypeId: {
    ServerStateMessage state;
    if (state.TransferMsg(context) == 0)
      OnServerState(state.serverState);
    break;
  }
  case ClientStateMessage::TypeId: {
    ClientStateMessage state;
    if (state.TransferMsg(context) == 0)
      OnClientStateChanged(state.clientState);
    break;
  }
  default:
    break;
  }
}

void NetworkClientImpl::InitVoice(bool localClient) { (void)localClient; }
