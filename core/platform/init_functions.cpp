#include "core/platform/init_functions.h"

#include <cassert>

namespace {

constinit InitFunctionsList GInitFunctions;

} // namespace

InitFunctionsRecord::~InitFunctionsRecord() { Unlink(); }

void InitFunctionsRecord::Unlink() {
  if (!next)
    return;
  prev->next = next;
  next->prev = prev;
  prev = nullptr;
  next = nullptr;
}

void InitFunctionsList::Register(InitFunctionsRecord *record) {
  assert(record);
  record->Unlink();
  InitFunctionsNode *at = _head.next;
  while (at != &_head && static_cast<InitFunctionsRecord *>(at)->priority < record->priority)
    at = at->next;
  // Insert before `at`.
  record->next = at;
  record->prev = at->prev;
  at->prev->next = record;
  at->prev = record;
}

void InitFunctionsList::Run() {
  for (InitFunctionsNode *at = _head.next; at && at != &_head;) {
    InitFunctionsRecord *record = static_cast<InitFunctionsRecord *>(at);
    // A function may unlink its own record; the walk goes on from its successor.
    at = at->next;
    if (record->function)
      record->function();
  }
}

void InitFunctionsList::Clear() {
  while (!IsEmpty())
    static_cast<InitFunctionsRecord *>(_head.next)->Unlink();
  _head.prev = &_head;
  _head.next = &_head;
}

void RegisterInitFunctions(InitFunctionsRecord *record) { GInitFunctions.Register(record); }

void RunInitFunctions() { GInitFunctions.Run(); }

// The head is constant data, empty from program load on; records registered so far stay.
void InitInitFunctionsList() {}

void ExitInitFunctionsList() { GInitFunctions.Clear(); }
