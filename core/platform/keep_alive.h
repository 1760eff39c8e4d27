// Progress signals of long operations (loads, saves) and the keep-alive hooks of the console
// build. The current alive object is installed by the loading-progress display; until then a
// base object that does nothing answers. Main thread.
#pragma once

#include <cstdint>

// Receiver of GlobalAlive; the base does nothing in all three operations.
class GlobalAliveInterface {
public:
  virtual ~GlobalAliveInterface() = default;
  // Signals progress.
  virtual void Alive() {}
  // Appends the function unless present: its index, or -1 when present (or not kept).
  virtual int AddCallback(void (*function)()) { return (void)function, -1; }
  // Removes the first entry equal to the function: true when one was removed.
  virtual bool RemoveCallback(void (*function)()) { return (void)function, false; }
};

// Makes the object current (not owned); null restores the base object.
void SetGlobalAliveInterface(GlobalAliveInterface *alive);
GlobalAliveInterface *GetGlobalAliveInterface();

// Alive() of the current object; on the main thread a fatal error that another thread handed
// over ends the process first (core/log/console.h).
void GlobalAlive();
void RegisterGlobalAliveCallback(void (*function)());
void UnregisterGlobalAliveCallback(void (*function)());

// The record the keep-alive hooks are given; nothing in this build sets the block.
struct KeepAliveRecord {
  uint8_t flag;
  void *block;
};
extern KeepAliveRecord GKeepAliveRecord;

// Hooks of a watchdog this build does not have: all empty.
void KeepAliveStart(KeepAliveRecord &record);
void KeepAliveTimeout(KeepAliveRecord &record, int milliseconds);
void KeepAliveNotify(KeepAliveRecord &record);
// At exit: gives back the record's block, if any, and clears the record.
void ReleaseKeepAliveRecord();
