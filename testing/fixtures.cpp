#include "testing/fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace testkit {

std::string FixturePath(const std::string &relative) {
  return std::string(TESTKIT_FIXTURE_DIR) + "/" + relative;
}

namespace {

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

} // namespace

void ExpectGeneratorReproduces(const std::string &script, const std::string &folder,
                               const std::vector<std::string> &files) {
  TempDir dir;
  const std::string command = "python3 '" + script + "' '" + dir.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string name = script.substr(script.find_last_of('/') + 1);
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const std::string committed = ReadBytes(FixturePath(folder + "/" + file));
    EXPECT_FALSE(committed.empty());
    EXPECT_TRUE(dir.Read(file) == committed) << "regenerate with " << name;
  }
}

} // namespace testkit
