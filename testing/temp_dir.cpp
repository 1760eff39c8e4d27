#include "testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace testkit {

namespace {

// Every temporary folder of a test process lies in one root folder, made by the first folder
// the test runner asks for and removed when the runner exits. Children (death tests, re-run
// binaries) find the root in the environment and never remove it; so folders of a child that
// exits without its destructors go with the runner's root.
constexpr const char *RootVariable = "SRVTEST_ROOT";
std::string RootPath;
pid_t RootOwner = 0;

void RemoveRoot() {
  if (RootOwner != getpid() || RootPath.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(RootPath, ec);
}

const std::string &Root() {
  if (!RootPath.empty())
    return RootPath;
  if (const char *inherited = std::getenv(RootVariable); inherited != nullptr && *inherited) {
    RootPath = inherited;
    return RootPath;
  }
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/srvtest.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  RootPath = pattern;
  setenv(RootVariable, RootPath.c_str(), 1);
  RootOwner = getpid();
  std::atexit(RemoveRoot);
  return RootPath;
}

} // namespace

const std::string &TempRoot() { return Root(); }

TempDir::TempDir() {
  std::string pattern = Root() + "/t.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(_path, ec);
}

std::string TempDir::File(const std::string &name) const { return _path + "/" + name; }

bool TempDir::Write(const std::string &name, const std::string &bytes) const {
  std::filesystem::path p(File(name));
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string TempDir::Read(const std::string &name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ScopedWorkingDir::ScopedWorkingDir() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr)
    _previous = buf;
  if (chdir(_dir.Path().c_str()) != 0)
    std::abort();
}

ScopedWorkingDir::~ScopedWorkingDir() {
  if (!_previous.empty() && chdir(_previous.c_str()) != 0)
    std::perror("chdir");
}

} // namespace testkit
