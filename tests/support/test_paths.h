// Where this build's build tree and source files lie, as the test programs reach them (through drive Z:
// under Wine). Compiled into one file of its own: a path on a test's command line would make every
// clone compile every test again instead of taking it from the compiler cache.
#pragma once

#include <QString>

#include <filesystem>
#include <string>

namespace kestrune::test {

std::filesystem::path binary_dir();
// A file of the source tree, named relative to its root, as Qt takes it.
QString source_file(const std::string& relative);

}  // namespace kestrune::test
