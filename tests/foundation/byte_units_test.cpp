/*
 * Compares format_bytes() and format_bytes_per_second() with expected French and English texts,
 * mostly at the edges where the rounding or the unit changes.
 */
#include "foundation/byte_units.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(ByteUnits, ShowsSizesInPowersOf1024WithTheLanguagesUnitsAndDecimalMark) {
    constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    // Integer division drops a fraction of a byte: MiB * 123 / 10 is 12897484, still shown as
    // 12.3. From 100 up no decimal is shown, so 512 GiB + 300 MiB, about 512.29, reads 512.
    const struct {
        std::uint64_t bytes;
        const char* fr;
        const char* en;
    } cases[] = {
        {0, "0 o", "0 B"},
        {999, "999 o", "999 B"},
        {1000, "1 Ko", "1 KB"},  // never four digits
        {1023 * 1024, "1 Mo", "1 MB"},
        {1024, "1 Ko", "1 KB"},
        {1536, "1,5 Ko", "1.5 KB"},
        {GiB * 12 / 10, "1,2 Go", "1.2 GB"},
        {4 * GiB, "4 Go", "4 GB"},
        {MiB * 123 / 10, "12,3 Mo", "12.3 MB"},
        {static_cast<std::uint64_t>(99.97 * MiB), "100 Mo", "100 MB"},
        {512 * GiB + 300 * MiB, "512 Go", "512 GB"},
        {MiB - 10, "1 Mo", "1 MB"},  // not "1024 Ko"
        {999 * KiB, "999 Ko", "999 KB"},
        {999 * KiB + 1000, "1 Mo", "1 MB"},  // 999.98 Ko
        {1024 * GiB * 3, "3 To", "3 TB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(format_bytes(c.bytes, "fr"), c.fr);
        EXPECT_EQ(format_bytes(c.bytes, "en"), c.en);
    }
    // The rate is the same text as the size, followed by "/s".
    EXPECT_EQ(format_bytes_per_second(MiB * 123 / 10, "fr"), "12,3 Mo/s");
    EXPECT_EQ(format_bytes_per_second(5 * MiB, "en"), "5 MB/s");
}

}  // namespace
}  // namespace kestrune
