#include "network/session/description_rate_limit.h"

#include "core/log/net_log.h"

DescriptionRateLimit::Entry *DescriptionRateLimit::Find(uint32_t address, int64_t now) {
  uint32_t oldest = 0;
  for (uint32_t i = 0; i < _used; ++i) {
    if (_entries[i].address == address)
      return &_entries[i];
    if (_entries[i].last < _entries[oldest].last)
      oldest = i;
  }
  Entry *entry = _used < Addresses ? &_entries[_used++] : &_entries[oldest];
  *entry = Entry{address, Burst * TokenMicroseconds, now};
  return entry;
}

void DescriptionRateLimit::Refuse(int64_t now) {
  ++_refusals;
  ++_unreported;
  if (_reported && now - _lastReport < ReportMicroseconds)
    return;
  NetLog("Srv:enum refused %llu requests", static_cast<unsigned long long>(_unreported));
  _unreported = 0;
  _lastReport = now;
  _reported = true;
}

bool DescriptionRateLimit::Allow(uint32_t address, int64_t now) {
  Entry *entry = Find(address, now);
  const int64_t elapsed = now > entry->last ? now - entry->last : 0;
  const int64_t full = Burst * TokenMicroseconds;
  entry->credit = entry->credit + elapsed < full ? entry->credit + elapsed : full;
  entry->last = now;
  if (now - _windowStart >= 1000000 || now < _windowStart) {
    _windowStart = now;
    _windowAnswers = 0;
  }
  if (entry->credit < TokenMicroseconds || _windowAnswers >= AnswersPerSecond) {
    Refuse(now);
    return false;
  }
  entry->credit -= TokenMicroseconds;
  ++_windowAnswers;
  return true;
}
