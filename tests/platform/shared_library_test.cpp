// The loader behind libcurl, libzip and libcrypto: a library or a function that is missing must
// become a message a player can read, naming what is missing, never a crash. That the real tables
// load and work is shown by every HTTPS, archive and hashing test.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrune {
namespace {

std::string failure_of(const auto& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

TEST(SharedLibrary, AMissingLibraryIsNamedInTheError) {
    const std::string message = failure_of([] { platform::SharedLibrary("libkestrune-missing.so.7"); });
    EXPECT_NE(message.find("Cannot load the library libkestrune-missing.so.7: "), std::string::npos) << message;
    // The system's reason follows, not only our sentence.
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
}

TEST(SharedLibrary, FindsFunctionsAndNamesAMissingOne) {
    const platform::SharedLibrary libc("libc.so.6");
    const auto length = libc.function<decltype(&std::strlen)>("strlen");
    EXPECT_EQ(length("kestrune"), 8u);

    const std::string message = failure_of([&] { libc.symbol("kestrune_no_such_function"); });
    EXPECT_NE(message.find("The library libc.so.6 has no function kestrune_no_such_function: "), std::string::npos)
        << message;
    EXPECT_NE(message.find("undefined symbol"), std::string::npos) << message;
}

}  // namespace
}  // namespace kestrune
