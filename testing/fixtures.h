// Test-only access to the hand-made fixture files kept in the source tree under
// testing/fixtures (string tables, configurations). Read them in place; never write there.
#pragma once

#include <string>
#include <vector>

namespace testkit {

// The absolute path of a fixture file ("f1/bin/stringtable.csv").
std::string FixturePath(const std::string &relative);

// Runs the independent generator `script` (python3, one argument: the output folder) in a fresh
// temporary folder and expects each named file to be non-empty and byte for byte the committed
// one under testing/fixtures/`folder`. Failures name the file and the script to rerun.
void ExpectGeneratorReproduces(const std::string &script, const std::string &folder,
                               const std::vector<std::string> &files);

} // namespace testkit
