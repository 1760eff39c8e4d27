#include "core/threads/thread_names.h"

#include <pthread.h>

#include "core/containers/auto_array.h"

namespace {

// A lock keeps lookups from other threads safe while the main thread registers.
pthread_mutex_t ThreadNamesLock = PTHREAD_MUTEX_INITIALIZER;
AutoArray<ThreadNameEntry> *ThreadNames = nullptr;

const ThreadNameEntry *FindEntry(uint64_t number) {
  if (ThreadNames == nullptr)
    return nullptr;
  for (const ThreadNameEntry &entry : *ThreadNames)
    if (entry.number == number)
      return &entry;
  return nullptr;
}

} // namespace

void RegisterThreadName(uint64_t number, int32_t identifier, const char *name) {
  RefString copy(name);
  pthread_mutex_lock(&ThreadNamesLock);
  if (FindEntry(number) == nullptr) {
    if (ThreadNames == nullptr)
      ThreadNames = new AutoArray<ThreadNameEntry>();
    ThreadNames->Add(ThreadNameEntry{number, identifier, copy});
  }
  pthread_mutex_unlock(&ThreadNamesLock);
}

RefString GetThreadName(uint64_t number) {
  pthread_mutex_lock(&ThreadNamesLock);
  const ThreadNameEntry *entry = FindEntry(number);
  RefString name = entry ? entry->name : RefString();
  pthread_mutex_unlock(&ThreadNamesLock);
  return name;
}

int32_t GetThreadNameId(uint64_t number) {
  pthread_mutex_lock(&ThreadNamesLock);
  const ThreadNameEntry *entry = FindEntry(number);
  int32_t identifier = entry ? entry->identifier : -1;
  pthread_mutex_unlock(&ThreadNamesLock);
  return identifier;
}

void ClearThreadNames() {
  pthread_mutex_lock(&ThreadNamesLock);
  delete ThreadNames;
  ThreadNames = nullptr;
  pthread_mutex_unlock(&ThreadNamesLock);
}
