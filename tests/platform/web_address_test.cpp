// Only web addresses reach the browser: a news card or a build setting naming another scheme must
// never make the desktop open a file, run a handler or a script.
#include <gtest/gtest.h>

#include "platform/browser.h"

namespace kestrune {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreOpened) {
    const struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://kestrune.example/news/1", true},
        {"http://kestrune.example/", true},
        {"HTTPS://Kestrune.Example/x?y=1#z", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@kestrune.example", false},
        {"ftp://kestrune.example/x", false},
        {"smb://server/share", false},
        {"steam://run/1", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"/news/1", false},
        {"kestrune.example/news", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::is_web_address(c.address), c.opened) << c.address;
}

}  // namespace
}  // namespace kestrune
