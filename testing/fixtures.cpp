#include "testing/fixtures.h"

namespace testkit {

std::string FixturePath(const std::string &relative) {
  return std::string(TESTKIT_FIXTURE_DIR) + "/" + relative;
}

} // namespace testkit
