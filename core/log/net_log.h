// The network trace "net.log" in the working directory: one line per traffic decision, each
// stamped with the seconds since the log started ("%9.3f: "). Off unless the "netlog" option
// turns it on. The main thread and the receive threads write concurrently; a recursive lock
// keeps every line whole.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/log/frame_functions.h"
#include "core/threads/critical_section.h"

class NetLogger {
public:
  // Flushes after every (2^b)-th line, b the number of significant bits of `flushInterval`
  // (511 -> every 512th); 0 flushes after every line. The start time is taken now.
  explicit NetLogger(uint32_t flushInterval);
  // Writes the stop line when the trace is on and the file open, turns the trace off and
  // closes the file.
  ~NetLogger();
  NetLogger(const NetLogger &) = delete;
  NetLogger &operator=(const NetLogger &) = delete;

  // Opens "net.log" for appending and writes the start and clock lines, unless already open.
  void Open();
  // One stamped line (text cut so that stamp, text and newline take at most 511 bytes); opens
  // the file first when needed. Nothing while the trace is off.
  void Write(const char *format, va_list args);
  void Flush();
  // Seconds since the start time.
  double ElapsedSeconds() const;

private:
  void WriteLine(const char *format, ...) FRAME_PRINTF(2, 3);

  FILE *_file = nullptr;
  uint32_t _lineCount = 0;
  uint32_t _flushMask;
  CriticalSection _lock;
  int64_t _startTime;
  // Lines collect here between flushes, so the receive threads do not wait on the disk.
  char _buffer[64 * 1024];
};

// The "netlog" switch; off until the option sets it.
void SetNetLogEnabled(bool on);
bool IsNetLogEnabled();

// A line to the trace when the switch is on; without locking otherwise.
void NetLog(const char *format, ...) FRAME_PRINTF(1, 2);
void NetLogFlush();
// Seconds since the trace started, 0 while it is off.
double NetLogTime();

// Builds and removes the one trace object (start-up's first stage and exit).
void InitNetLog();
void ExitNetLog();
