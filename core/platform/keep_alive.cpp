#include "core/platform/keep_alive.h"

#include "core/log/console.h"
#include "core/memory/mem_functions.h"

namespace {

GlobalAliveInterface BaseAlive;
GlobalAliveInterface *CurrentAlive = &BaseAlive;

} // namespace

KeepAliveRecord GKeepAliveRecord = {0, nullptr};

void SetGlobalAliveInterface(GlobalAliveInterface *alive) {
  CurrentAlive = alive != nullptr ? alive : &BaseAlive;
}

GlobalAliveInterface *GetGlobalAliveInterface() { return CurrentAlive; }

// On the main thread a fatal error handed over by another thread ends the process here.
void GlobalAlive() {
  TakePendingFatalError();
  CurrentAlive->Alive();
}

void RegisterGlobalAliveCallback(void (*function)()) { CurrentAlive->AddCallback(function); }

void UnregisterGlobalAliveCallback(void (*function)()) { CurrentAlive->RemoveCallback(function); }

void KeepAliveStart(KeepAliveRecord &record) { (void)record; }

void KeepAliveTimeout(KeepAliveRecord &record, int milliseconds) {
  (void)record;
  (void)milliseconds;
}

void KeepAliveNotify(KeepAliveRecord &record) { (void)record; }

void ReleaseKeepAliveRecord() {
  if (GKeepAliveRecord.block != nullptr)
    MainAllocator->Free(GKeepAliveRecord.block);
  GKeepAliveRecord = {0, nullptr};
}
