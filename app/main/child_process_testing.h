// A child process for the tests that run the program's binaries: started in a folder with its
// arguments, its standard output and error captured, signalled, and waited for with
// time-outs. Test support of app/.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// How a child is started besides its binary and arguments.
struct StartOptions {
  // The stop signals are blocked when it starts, so that one sent at once waits for the server
  // to take it (as a signal during its start-up).
  bool stopSignalsBlocked = false;
  // Standard output is a pipe nobody reads: its reader is gone before the child writes.
  bool outputClosed = false;
  // AddressSanitizer's leak check runs at the child's exit: a leak fails the run.
  bool leakCheck = false;
};

// One run of a program in a folder with its output streams captured.
class ChildProcess {
public:
  ChildProcess(const std::filesystem::path &folder, const char *binary,
               const std::vector<std::string> &args, const StartOptions &start = StartOptions()) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
      return;
    // Blocked before the fork, so that a signal sent as soon as the child exists waits too.
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      sigaddset(&stops, stop);
    if (start.stopSignalsBlocked)
      pthread_sigmask(SIG_BLOCK, &stops, &previous);
    _pid = fork();
    if (_pid != 0 && start.stopSignalsBlocked)
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (_pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]), close(out[1]), close(err[0]), close(err[1]);
      if (chdir(folder.c_str()) != 0)
        _exit(127);
      if (start.leakCheck)
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>(binary));
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(binary, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    _out = out[0];
    _err = err[0];
    if (start.outputClosed) {
      close(_out);
      _out = -1;
    }
  }
  ~ChildProcess() {
    if (_pid > 0 && !_done) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
    if (_out >= 0)
      close(_out);
    if (_err >= 0)
      close(_err);
  }

  // Reads until standard output holds the text; false after the time-out or at the end.
  bool WaitForOutput(const std::string &text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.find(text) == std::string::npos) {
      if (Clock::now() > end || !Pump(50))
        return out.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int signal) { kill(_pid, signal); }
  pid_t Pid() const { return _pid; }
  // Reads both streams to their end and waits for the exit; false after the time-out.
  bool Wait(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Pump(50))
      if (Clock::now() > end)
        return false;
    int status = 0;
    waitpid(_pid, &status, 0);
    _done = true;
    exited = WIFEXITED(status);
    exitCode = exited ? WEXITSTATUS(status) : -1;
    signalled = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
  }
  // Waits for the exit without reading (for a run whose output is not read); false after the
  // time-out.
  bool WaitExit(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _done = true;
        exited = WIFEXITED(status);
        exitCode = exited ? WEXITSTATUS(status) : -1;
        signalled = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
      }
      if (!Pump(20))
        usleep(20000);
    }
    return false;
  }

  std::string out, err;
  bool exited = false;
  int exitCode = -1;
  int signalled = 0;

protected:
  using Clock = std::chrono::steady_clock;

  // One poll over the open streams; false when both have ended.
  bool Pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (_out >= 0)
      fds[n++] = {_out, POLLIN, 0};
    if (_err >= 0)
      fds[n++] = {_err, POLLIN, 0};
    if (n == 0)
      return false;
    if (poll(fds, n, timeoutMs) <= 0)
      return true;
    for (int i = 0; i < n; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0)
        continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      bool isOut = fds[i].fd == _out;
      if (got <= 0) {
        close(fds[i].fd);
        (isOut ? _out : _err) = -1;
        continue;
      }
      (isOut ? out : err).append(buffer, size_t(got));
    }
    return true;
  }

private:
  pid_t _pid = -1;
  int _out = -1, _err = -1;
  bool _done = false;
};

} // namespace testkit
