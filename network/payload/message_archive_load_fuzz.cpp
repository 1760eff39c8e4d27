// Loads the network part of a saved game from arbitrary text: the server's init messages and
// the client's public-variable event handlers. Whatever loads must save again and load back as
// the same list of types, and the saved text must not change on a second round.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/message_archives.h"
#include "script/game_state.h"

namespace {

std::string SaveText(AutoArray<InitMessageRecord> &list) {
  ParamArchiveSave save(1);
  if (SerializeInitMessages(save, list) != 0)
    __builtin_trap();
  QOStrStream out;
  if (!save.Save(out, false))
    __builtin_trap();
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

bool LoadText(const std::string &text, AutoArray<InitMessageRecord> &list) {
  QIStrStream in(text.data(), int(text.size()));
  ParamArchiveLoad load;
  if (!load.Load(in, false))
    return false;
  load.SetPass(1);
  return SerializeInitMessages(load, list) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  InstallParamClassDbHook();
  SilenceFrameFunctionsForTesting();
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  AutoArray<InitMessageRecord> list;
  if (!LoadText(text, list))
    return 0;
  for (int32_t i = 0; i < list.Size(); ++i)
    if (list[i].message.IsNull() || !list[i].message->CanSerialize() ||
        list[i].type != list[i].message->GetNMType())
      __builtin_trap();
  const std::string saved = SaveText(list);
  AutoArray<InitMessageRecord> again;
  if (!LoadText(saved, again) || again.Size() != list.Size())
    __builtin_trap();
  for (int32_t i = 0; i < list.Size(); ++i)
    if (again[i].type != list[i].type)
      __builtin_trap();
  if (SaveText(again) != saved)
    __builtin_trap();

  // The handlers of the same text load without a script state as names only.
  QIStrStream in(text.data(), int(text.size()));
  ParamArchiveLoad load;
  if (load.Load(in, false)) {
    load.SetPass(1);
    AutoArray<PublicVariableEventHandler> handlers;
    SerializePublicVariableEventHandlers(load, handlers);
  }
  return 0;
}
