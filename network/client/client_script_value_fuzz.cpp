// Hands arbitrary bytes to `DecodeScriptValue` as a received variable value: the type name's
// length and name, the fixed payloads and the configuration tree of the other types. A decoded
// value is encoded again, which must succeed for every value the decoder makes.
#include <cstddef>
#include <cstdint>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/auto_array.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions_testing.h"
#include "network/client/client_script_values.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/vm/vm_init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GameState *state = [] {
    InitCoreStatics();
    InitConfigStatics();
    SilenceFrameFunctionsForTesting();
    InstallParamClassDbHook();
    auto *made = new GameState();
    InitScriptMachine(*made);
    SetClientScriptState(made);
    return made;
  }();
  (void)state;
  if (size > (1 << 16))
    return 0;
  GameValue value(1.0f);
  if (DecodeScriptValue(data, int32_t(size), nullptr, value)) {
    AutoArray<uint8_t> again;
    if (!EncodeScriptValue(value, again))
      __builtin_trap();
  }
  return 0;
}
