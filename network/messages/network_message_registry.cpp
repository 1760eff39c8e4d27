#include "network/messages/network_message_registry.h"

#include <new>

#include "network/messages/network_message_format.h"

namespace {

const NetworkMessageTypeInfo *Catalogue = nullptr;
int32_t RegisteredCount = 0;

// The static format objects live in one raw block so that their construction and destruction
// follow the explicit start-up order rather than the order of static constructors.
alignas(NetworkMessageFormat) unsigned char FormatStorage[sizeof(NetworkMessageFormat) *
                                                          NetworkMessageTypeCount];
bool StaticsBuilt = false;
NetworkManagerStaticHooks ManagerHooks;
void (*FormatExitObserver)(int32_t type) = nullptr;

NetworkMessageFormat *FormatObject(int32_t type) {
  return std::launder(reinterpret_cast<NetworkMessageFormat *>(FormatStorage)) + type;
}

} // namespace

NetworkMessageFormat *MessageFormats[NetworkMessageTypeCount] = {};

void InstallMessageCatalogue(const NetworkMessageTypeInfo *catalogue) { Catalogue = catalogue; }

const NetworkMessageTypeInfo *FindMessageTypeInfo(int32_t type) {
  if (Catalogue == nullptr || type < 0 || type >= NetworkMessageTypeCount)
    return nullptr;
  return &Catalogue[type];
}

int32_t RegisteredMessageFormatCount() { return RegisteredCount; }

void RegisterMessageFormats() {
  if (RegisteredCount > 0 || !StaticsBuilt || Catalogue == nullptr)
    return;
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    const NetworkMessageTypeInfo &info = Catalogue[type];
    NetworkMessageFormat *format = FormatObject(type);
    if (info.build != nullptr)
      info.build(info.messageClass, *format);
    MessageFormats[RegisteredCount++] = format;
    if (info.bind != nullptr)
      info.bind(*format);
  }
}

void ClearMessageFormats() {
  for (NetworkMessageFormat *format : MessageFormats) {
    if (format != nullptr)
      format->Clear();
  }
}

NetworkMessageFormat *NetworkMessageFormatObjects() {
  return StaticsBuilt ? FormatObject(0) : nullptr;
}

void InitNetworkManagerStatics() {
  if (StaticsBuilt)
    return;
  // The script type constants, the temporary folder name and the integrity table come first;
  // their subsystems own them and add them here.
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++)
    new (FormatObject(type)) NetworkMessageFormat();
  StaticsBuilt = true;
  // The buffer of a transferred file named "." belongs to the received-files work.
  if (ManagerHooks.build != nullptr)
    ManagerHooks.build();
}

void ExitNetworkManagerStatics() {
  if (!StaticsBuilt)
    return;
  if (ManagerHooks.destroy != nullptr)
    ManagerHooks.destroy();
  for (NetworkMessageFormat *&entry : MessageFormats)
    entry = nullptr;
  RegisteredCount = 0;
  for (int32_t type = NetworkMessageTypeCount - 1; type >= 0; type--) {
    if (FormatExitObserver != nullptr)
      FormatExitObserver(type);
    FormatObject(type)->~NetworkMessageFormat();
  }
  StaticsBuilt = false;
}

void SetNetworkManagerStaticHooks(const NetworkManagerStaticHooks &hooks) { ManagerHooks = hooks; }

void SetFormatObjectExitObserver(void (*observer)(int32_t type)) { FormatExitObserver = observer; }

const NetworkMessageFormatBase *GetComponentFormat(bool server, int32_t type,
                                                   NetworkMessageFormatBase *const *received,
                                                   int32_t receivedCount) {
  if (type < 0)
    return nullptr;
  if (server || type <= 3)
    return type < NetworkMessageTypeCount && type < RegisteredCount ? MessageFormats[type]
                                                                    : nullptr;
  const int32_t position = type - 4;
  if (received == nullptr || position >= receivedCount)
    return nullptr;
  return received[position];
}
