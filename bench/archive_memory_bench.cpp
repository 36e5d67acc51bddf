// Installs one archive release the way the launcher does (download over HTTPS, digest check,
// clearing, extraction) and prints how much resident memory the work added at its peak, in MiB.
//
//     bench_archive_memory SITE_URL ARCHIVE_PATH SHA256 CA_FILE WORK_FOLDER
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/locations.h"
#include "foundation/site.h"
#include "resident_memory.h"
#include "update/archive.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: bench_archive_memory SITE_URL ARCHIVE_PATH SHA256 CA_FILE WORK_FOLDER\n";
        return 2;
    }
    const std::filesystem::path work = argv[5];
    kestrune::set_locations(kestrune::locations_under(work / "roaming", work / "local"));
    kestrune::set_site({argv[1], argv[4]});
    const nlohmann::ordered_json entry = {
        {"path", argv[2]}, {"url", std::string(argv[1]) + "/" + argv[2]}, {"sha256", argv[3]}};

    const long before = kestrune::bench::status_kib("VmRSS:");
    try {
        kestrune::install_zip_package(entry, "en");
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    const long peak = kestrune::bench::status_kib("VmHWM:");
    std::cerr << "resident before: " << before / 1024 << " MiB, peak: " << peak / 1024 << " MiB\n";
    std::cout << (peak - before) / 1024 << '\n';
    return 0;
}
