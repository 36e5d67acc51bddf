#include "support/test_paths.h"

namespace kestrune::test {

std::filesystem::path source_dir() { return KESTRUNE_SOURCE_DIR; }
std::filesystem::path binary_dir() { return KESTRUNE_BINARY_DIR; }

}  // namespace kestrune::test
