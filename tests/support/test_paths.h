// Where this build's source and build trees lie, as the test programs reach them (through drive Z:
// under Wine). Compiled into one file of its own: a path on a test's command line would make every
// clone compile every test again instead of taking it from the compiler cache.
#pragma once

#include <filesystem>

namespace kestrune::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();

}  // namespace kestrune::test
