// Test-only access to the hand-made fixture files kept in the source tree under
// testing/fixtures (string tables, configurations). Read them in place; never write there.
#pragma once

#include <string>

namespace testkit {

// The absolute path of a fixture file ("f1/bin/stringtable.csv").
std::string FixturePath(const std::string &relative);

} // namespace testkit
