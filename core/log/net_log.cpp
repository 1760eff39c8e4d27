#include "core/log/net_log.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <ctime>
#include <new>

#include "core/log/clock.h"

namespace {

std::atomic<bool> NetLogOn{false};
std::atomic<NetLogger *> Logger{nullptr};
alignas(NetLogger) unsigned char LoggerStorage[sizeof(NetLogger)];

constexpr size_t LineBuffer = 512;

// 2^b - 1 with b the number of significant bits of n; 0 for 0.
uint32_t FlushMaskOf(uint32_t n) {
  int bits = std::bit_width(n);
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// The local date of a second like ctime, without the trailing newline.
void FormatDate(int64_t seconds, char (&text)[64]) {
  tm local;
  CurrentClock()->LocalTime(seconds, local);
  text[0] = 0;
  strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
}

} // namespace

NetLogger::NetLogger(uint32_t flushInterval)
    : _flushMask(FlushMaskOf(flushInterval)), _startTime(TimeMicroseconds()) {}

NetLogger::~NetLogger() {
  _lock.Lock();
  bool open = _file != nullptr;
  _lock.Unlock();
  if (NetLogOn.load() && open) {
    char date[64];
    FormatDate(TimeMicroseconds() / 1000000, date);
    WriteLine("NetLogger: stop - %s", date);
  }
  NetLogOn.store(false);
  _lock.Lock();
  if (_file != nullptr)
    fclose(_file);
  _file = nullptr;
  _lock.Unlock();
}

void NetLogger::WriteLine(const char *format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args);
  va_end(args);
}

void NetLogger::Open() {
  ScopedLock lock(_lock);
  if (_file != nullptr)
    return;
  _file = fopen("net.log", "a+e");
  _lineCount = 0;
  if (_file == nullptr)
    return;
  setvbuf(_file, _buffer, _IOFBF, sizeof _buffer);
  int64_t now = TimeMicroseconds();
  uint64_t elapsed = static_cast<uint64_t>(now - _startTime) / 1000000;
  char date[64];
  FormatDate(now / 1000000 - static_cast<int64_t>(elapsed), date);
  fprintf(_file, "%9.3f: NetLogger: start - %s\n", 0.0, date);
  fprintf(_file, "%9.3f: Clk(%u)\n", 0.0, 1000000000u);
}

void NetLogger::Write(const char *format, va_list args) {
  ScopedLock lock(_lock);
  if (!NetLogOn.load(std::memory_order_relaxed))
    return;
  if (_file == nullptr)
    Open();
  if (_file == nullptr)
    return;
  char line[LineBuffer];
  int stamp = snprintf(line, LineBuffer, "%9.3f: ", ElapsedSeconds());
  size_t used = stamp > 0 ? static_cast<size_t>(stamp) : 0;
  if (used > LineBuffer - 2)
    used = LineBuffer - 2;
  // Room for the newline and the terminator after the text.
  vsnprintf(line + used, LineBuffer - 1 - used, format, args);
  size_t length = used + strlen(line + used);
  line[length] = '\n';
  line[length + 1] = 0;
  fputs(line, _file);
  ++_lineCount;
  if ((_lineCount & _flushMask) == 0)
    fflush(_file);
}

void NetLogger::Flush() {
  ScopedLock lock(_lock);
  if (_file != nullptr)
    fflush(_file);
}

double NetLogger::ElapsedSeconds() const {
  return static_cast<double>(static_cast<uint64_t>(TimeMicroseconds() - _startTime)) * 0.000001;
}

void SetNetLogEnabled(bool on) { NetLogOn.store(on, std::memory_order_relaxed); }

bool IsNetLogEnabled() { return NetLogOn.load(std::memory_order_relaxed); }

void NetLog(const char *format, ...) {
  if (!NetLogOn.load(std::memory_order_relaxed))
    return;
  NetLogger *logger = Logger.load(std::memory_order_acquire);
  if (logger == nullptr)
    return;
  va_list args;
  va_start(args, format);
  logger->Write(format, args);
  va_end(args);
}

void NetLogFlush() {
  if (!NetLogOn.load(std::memory_order_relaxed))
    return;
  NetLogger *logger = Logger.load(std::memory_order_acquire);
  if (logger != nullptr)
    logger->Flush();
}

double NetLogTime() {
  if (!NetLogOn.load(std::memory_order_relaxed))
    return 0;
  NetLogger *logger = Logger.load(std::memory_order_acquire);
  return logger != nullptr ? logger->ElapsedSeconds() : 0;
}

void InitNetLog() {
  if (Logger.load() == nullptr)
    Logger.store(new (LoggerStorage) NetLogger(511), std::memory_order_release);
}

void ExitNetLog() {
  NetLogger *logger = Logger.load();
  if (logger == nullptr)
    return;
  logger->~NetLogger();
  Logger.store(nullptr, std::memory_order_release);
}
