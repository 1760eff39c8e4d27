// Test support: the message formats, the catalogue and the string tables installed for the
// life of one object, and taken down again so that the next test builds them afresh.
// Test-only; main thread.
#pragma once

#include "network/component/network_seams.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"

namespace testkit {

class InstalledFormats {
public:
  InstalledFormats() {
    // A test that used the program's own InitMessageFormats/ReleaseMessageFormats pair leaves
    // the static objects built with their entries cleared; start from nothing.
    ExitNetworkManagerStatics();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
  }
  ~InstalledFormats() {
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
  }
  InstalledFormats(const InstalledFormats &) = delete;
  InstalledFormats &operator=(const InstalledFormats &) = delete;
};

} // namespace testkit
