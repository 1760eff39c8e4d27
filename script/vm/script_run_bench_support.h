// Benchmark support of the script machine: runs a text as a suspendable script to its end, as a
// scheduled script would run, resuming after each pause. Main thread only.
#pragma once

#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/source_doc.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/vm_context.h"

namespace scriptbench {

// Runs text in the default namespace until it ends (its interrupt never fires); the number of
// pauses.
inline int RunScript(GameState &state, const char *text) {
  VMContext vm(false);
  vm.SetCanSuspend(true);
  vm.SetDoc(SourceDoc(RefString(), RefString(text)));
  vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "bench", false,
                                             vm.GetDoc(), true, nullptr));
  EvalDoNotInterrupt never;
  state.SetNamespace(GetDefaultNamespace());
  int pauses = 0;
  while (vm.Evaluate(state, -1, nullptr, never) == 0)
    ++pauses;
  state.SetNamespace(nullptr);
  return pauses;
}

} // namespace scriptbench
