// The factories the game's network components create their session objects through: each reads
// the channel parameters of class "sockets" from the given configuration, makes them the
// defaults of new channels and builds the object. Main thread.
#pragma once

class NetClient;
class NetServer;
class NetSessionEnum;
class ParamEntry;

// A new session server (registered as the current one); the caller owns it.
NetServer *CreateSessionServer(const ParamEntry &config);
// A new session client (registered as the current one); the caller owns it.
NetClient *CreateSessionClient(const ParamEntry &config);
// A new session enumerator (registered as the current one); the caller owns it.
NetSessionEnum *CreateSessionEnumerator(const ParamEntry &config);
