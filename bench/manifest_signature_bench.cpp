// Verifying the studio's signature of a 20 MB release manifest (minisign's prehashed form: a
// BLAKE2b-512 of the bytes, then two Ed25519 verifications) against parsing the same manifest, in
// alternating rounds; both are what a check does with the manifest before it reads a member.
//
//     bench_manifest_signature [ROUNDS]
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "check_and_install_timing.h"
#include "foundation/json_parse.h"
#include "trust/minisign.h"

namespace {

// About 20 MB of entries as the publisher writes them (88,000 of them).
std::string large_manifest() {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (int j = 0; j < 88'000; ++j)
        files.push_back({{"path", "data/pack_" + std::to_string(j) + ".bin"},
                        {"url", "https://cdn.kestrune.example/launcher/releases/1.4.2/files/data/pack_" +
                                    std::to_string(j) + ".bin"},
                        {"sha256", std::string(64, "0123456789abcdef"[j % 16])}});
    return nlohmann::ordered_json{{"version", "1.4.2"}, {"launch", "Kestrune.exe"}, {"files", files}}.dump(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: bench_manifest_signature [ROUNDS]\n";
        return 2;
    }
    try {
        using namespace kestrune;
        const int rounds = argc == 2 ? std::atoi(argv[1]) : 7;
        const std::string manifest = large_manifest();
        kestrune::Ed25519Seed seed{};
        seed.fill(7);
        const MinisignPublicKey key{{1, 2, 3, 4, 5, 6, 7, 8}, ed25519_public_key(seed)};
        const std::string signature_text = minisign_signature_text(
            minisign_sign(key.id, seed, manifest, "timestamp:1765000000\tfile:version.json\thashed"), "bench");
        bool verified = false;
        std::size_t entries = 0;
        const bench::Side parsing{"parsing the manifest", nullptr,
                                  [&] { entries = parse_json(manifest)["files"].size(); }, nullptr};
        const bench::Side verifying{"verifying its signature", nullptr,
                                    [&] {
                                        const auto signature = parse_minisign_signature(signature_text);
                                        verified = signature && minisign_verifies(*signature, key, manifest);
                                    },
                                    [&] {
                                        if (!verified) throw std::runtime_error("the signature did not verify");
                                    }};
        bench::compare_rounds("manifest-signature", 0.5, rounds, parsing, verifying);
        std::cout << "(" << manifest.size() << " bytes, " << entries << " entries)\n";
    } catch (const std::exception& error) {
        std::cerr << "manifest-signature: " << error.what() << "\n";
        return 1;
    }
}
