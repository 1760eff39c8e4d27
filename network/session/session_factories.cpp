#include "network/session/session_factories.h"

#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_session_enum.h"
#include "network/session/session_state.h"

NetServer *CreateSessionServer(const ParamEntry &config) {
  ApplySessionChannelParams(config);
  return new NetServer;
}

NetClient *CreateSessionClient(const ParamEntry &config) {
  ApplySessionChannelParams(config);
  return new NetClient;
}

NetSessionEnum *CreateSessionEnumerator(const ParamEntry &config) {
  ApplySessionChannelParams(config);
  return new NetSessionEnum;
}
