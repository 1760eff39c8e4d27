#include "network/server/peer_to_peer_manager.h"

void PeerToPeerManager::RemovePlayer(int32_t player) {
  _changed = true;
  for (int32_t i = 0; i < _natPairs.Size();) {
    if (_natPairs[i].first == player || _natPairs[i].second == player)
      _natPairs.Delete(i);
    else
      ++i;
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i] == player) {
      _players.Delete(i);
      break;
    }
  for (int32_t i = 0; i < _connections.Size(); ++i)
    if (!_connections[i].empty && _connections[i].player == player) {
      _connections[i].player = 0;
      _connections[i].empty = true;
      break;
    }
}
