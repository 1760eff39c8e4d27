// `DescriptionRateLimit`: how often the session server answers enumeration requests. Each
// source IPv4 address has a token bucket (burst 10, one more per second) among at most 1,024
// remembered addresses (the least recently seen one goes first), and all addresses together get
// at most 100 answers per second. Refusals are counted into one net.log line at most every 10 s.
// Not locked: the server calls it under its own lock.
#pragma once

#include <cstdint>

class DescriptionRateLimit {
public:
  static constexpr uint32_t Addresses = 1024;
  static constexpr int64_t Burst = 10;
  static constexpr int64_t TokenMicroseconds = 1000000; // one answer per second and address
  static constexpr uint32_t AnswersPerSecond = 100;
  static constexpr int64_t ReportMicroseconds = 10000000;

  // True when a request from `address` (network order) at `now` (µs) may be answered.
  bool Allow(uint32_t address, int64_t now);
  uint64_t GetRefusals() const { return _refusals; }

private:
  struct Entry {
    uint32_t address;
    int64_t credit; // µs of refill; one answer costs TokenMicroseconds
    int64_t last;   // µs of the last request (refill and LRU)
  };
  Entry *Find(uint32_t address, int64_t now);
  void Refuse(int64_t now);

  Entry _entries[Addresses] = {};
  uint32_t _used = 0;
  int64_t _windowStart = 0;
  uint32_t _windowAnswers = 0;
  uint64_t _refusals = 0;
  uint64_t _unreported = 0;
  int64_t _lastReport = 0;
  bool _reported = false;
};
