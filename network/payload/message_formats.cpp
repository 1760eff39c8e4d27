#include "network/payload/message_formats.h"

#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"

void InitMessageFormats() {
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
}

void ReleaseMessageFormats() { ClearMessageFormats(); }
