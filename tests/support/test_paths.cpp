/*
 * Turns two build-time folder macros into paths; source_file joins its argument on and hands Qt
 * UTF-8 text.
 */
#include "support/test_paths.h"

#include "platform/paths.h"

namespace kestrune::test {

std::filesystem::path binary_dir() { return KESTRUNE_BINARY_DIR; }

QString source_file(const std::string& relative) {
    return QString::fromStdString(path_to_utf8(std::filesystem::path(KESTRUNE_SOURCE_DIR) / relative));
}

}  // namespace kestrune::test
