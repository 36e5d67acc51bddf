// Downloads one address with download_file, trusting the given CA; bench/download.sh times it
// against `curl -s -o` from the same server.
#include <cstdio>
#include <exception>

#include "foundation/site.h"
#include "platform/paths.h"
#include "update/download.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL CA_FILE DESTINATION\n", argv[0]);
        return 2;
    }
    try {
        kestrune::set_site({"", argv[2]});
        kestrune::download_file(argv[1], kestrune::path_from_utf8(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
