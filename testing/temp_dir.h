// Temporary folders for tests: made on construction below the test process's one root folder
// ("srvtest.*" under $TMPDIR or /tmp) and removed with everything in them on destruction. The
// test runner removes the root when it exits, so the folders of a child process that ends
// without its destructors (a death test) go too. Test-only; single-threaded use.
#pragma once

#include <string>

namespace testkit {

// The root folder of this test process's temporary folders (inherited by child processes).
const std::string &TempRoot();

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return _path; }
  // Path of a name inside the folder ("a/b.txt" -> "<dir>/a/b.txt").
  std::string File(const std::string &name) const;
  // Writes (creating parent folders) a file with the given bytes; false on failure.
  bool Write(const std::string &name, const std::string &bytes) const;
  // Reads a whole file; empty when it is missing.
  std::string Read(const std::string &name) const;

private:
  std::string _path;
};

// Runs the current test inside a fresh temporary working directory and returns to the
// previous one on destruction.
class ScopedWorkingDir {
public:
  ScopedWorkingDir();
  ~ScopedWorkingDir();
  const TempDir &Dir() const { return _dir; }

private:
  TempDir _dir;
  std::string _previous;
};

} // namespace testkit
