// The peer-to-peer voice topology of the session's players, as the server's frame drives it.
// Stand-in of the peer-to-peer topology subsystem, which replaces it: its frame step does nothing
// yet. Main thread.
#pragma once

class PeerToPeerManager {
public:
  void Simulate() {}
};
