// A downloaded installer's signer check fed arbitrary bytes as the program file: no signature, a
// certificate, or a readable error naming the file; never a read outside the file's bytes.
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "trust/authenticode.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path program = kestrune::fuzz::scratch_folder() / "Kestrune Launcher Setup.exe";
    kestrune::fuzz::write_bytes(program, kestrune::fuzz::as_text(data, size));
    try {
        const auto signer = kestrune::authenticode_signer(program);
        // A certificate is one DER SEQUENCE, and only a file with a table can carry one.
        FUZZ_CHECK(!signer || (signer->size() > 2 && (*signer)[0] == 0x30));
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(std::string(error.what()).find("Kestrune Launcher Setup.exe") != std::string::npos);
    }
    return 0;
}
