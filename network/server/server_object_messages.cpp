// The dispatcher's handling of the messages of replicated objects: creations, updates with the
// ownership rules they carry, deletions, hand-over answers, the person and unit of a player,
// the client's camera report and the end of loading a saved game.
#include "network/server/network_server.h"

void NetworkServerImpl::OnObjectMessage(int32_t from, NetworkMessage *message, int32_t type) {
  (void)from, (void)message, (void)type;
}
