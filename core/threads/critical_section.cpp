#include "core/threads/critical_section.h"

#include <errno.h>

namespace {

// Every section starts as a copy of this one: recursive without a run-time attribute call.
const pthread_mutex_t RecursiveInitial = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

} // namespace

CriticalSection::CriticalSection() : _mutex(RecursiveInitial), _initialised(true), _error(false) {}

CriticalSection::~CriticalSection() {
  if (_initialised)
    SetError(pthread_mutex_destroy(&_mutex) != 0);
}

void CriticalSection::Init(bool initialised) {
  _initialised = initialised;
  if (initialised)
    _mutex = RecursiveInitial;
  SetError(false);
}

void CriticalSection::Lock() {
  if (_initialised)
    SetError(pthread_mutex_lock(&_mutex) != 0);
}

void CriticalSection::Unlock() {
  if (!_initialised)
    return;
  // Once the mutex is free another thread may end the object that holds this section (the last
  // release of a counted object), so a successful unlock touches nothing of it afterwards.
  SetError(false);
  if (pthread_mutex_unlock(&_mutex) != 0)
    SetError(true);
}

bool CriticalSection::TryLock() {
  if (!_initialised)
    return true;
  SetError(false);
  return pthread_mutex_trylock(&_mutex) == 0;
}
