// main() of every test executable.
#include <gtest/gtest.h>

#include "testing/test_process.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests fork; "threadsafe" re-executes the binary so threads of earlier tests
  // do not leave locks held in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testkit::SetUpTestProcess();
  int result = RUN_ALL_TESTS();
  testkit::TearDownTestProcess();
  return result;
}
