// Completing picture addresses, their alternatives and the cache key.
#include <gtest/gtest.h>

#include "news/core/promo_address.h"

namespace kestrune {
namespace {

// Tables of inputs and exact results pin down three steps on plain strings: completing an address,
// listing the addresses to try, and building the cache key. The site address is passed in as an
// argument, so no server or shared site is involved.
constexpr const char* kSiteAddress = "https://site.test";

TEST(PromoAddress, Normalisation) {
    struct Case {
        const char* address;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"   \t\n", ""},
        {"/img/a.png", "https://site.test/img/a.png"},
        {"//cdn.other/a.png", "https://site.test//cdn.other/a.png"},  // stays on the site
        {"img/a.png", "https://site.test/img/a.png"},
        {"  https://cdn.test/a.png \n", "https://cdn.test/a.png"},
        {"http://cdn.test/a.png", "http://cdn.test/a.png"},
        {"HTTPS://cdn.test/a.png", "https://site.test/HTTPS://cdn.test/a.png"},
        {"file:///etc/passwd", "https://site.test/file:///etc/passwd"},
        {"javascript:alert(1)", "https://site.test/javascript:alert(1)"},
        {"https://cdn.test/a.png?v=2", "https://cdn.test/a.png?v=2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalise_promo_address(c.address, kSiteAddress), c.expected) << '"' << c.address << '"';
    }
}

// The address itself comes first, spelled as given. The ending is matched without regard to case
// and must close the address, so ?v=1 after .png leaves no alternatives. The lists are not
// symmetric: .png tries .jpg and .jpeg, but .jpg tries only .png.
TEST(PromoAddress, Candidates) {
    using List = std::vector<std::string>;
    struct Case {
        std::string address;
        List expected;
    } cases[] = {
        {"https://s/a.png", {"https://s/a.png", "https://s/a.jpg", "https://s/a.jpeg"}},
        {"https://s/A.PNG", {"https://s/A.PNG", "https://s/A.jpg", "https://s/A.jpeg"}},
        {"https://s/a.jpg", {"https://s/a.jpg", "https://s/a.png"}},
        {"https://s/a.JPEG", {"https://s/a.JPEG", "https://s/a.jpg", "https://s/a.png"}},
        {"https://s/a.gif", {"https://s/a.gif"}},
        {"https://s/a.png?v=1", {"https://s/a.png?v=1"}},
        {"https://s/png", {"https://s/png"}},
    };
    for (const Case& c : cases) EXPECT_EQ(promo_candidates(c.address), c.expected) << c.address;
}

// The size is part of the key because the cached picture is already fitted to it.
TEST(PromoAddress, CacheKey) {
    EXPECT_EQ(promo_cache_key("https://s/a.png", {720, 420}), "https://s/a.png|720x420");
    EXPECT_EQ(promo_cache_key("", {320, 180}), "|320x180");
}

}  // namespace
}  // namespace kestrune
