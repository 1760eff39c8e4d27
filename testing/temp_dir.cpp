#include "testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace testkit {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/srvtest.XXXXXX";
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
