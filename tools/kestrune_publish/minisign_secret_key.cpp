#include "minisign_secret_key.h"

#include <algorithm>
#include <optional>
#include <string>

#include "blake2b.h"
#include "foundation/base64.h"
#include "secret_wipe.h"
#include "transfer/crypto_library.h"

namespace kestrune {

namespace {

// sig_alg (2), kdf_alg (2), chk_alg (2), salt (32), opslimit (8), memlimit (8), then the key material.
constexpr std::size_t salt_at = 6;
constexpr std::size_t opslimit_at = 38;
constexpr std::size_t memlimit_at = 46;
constexpr std::size_t material_at = 54;
constexpr std::size_t secret_key_file_bytes = material_at + 104;
constexpr std::size_t public_key_file_bytes = 2 + 8 + 32;
constexpr std::size_t checksum_bytes = 32;

// A key file may ask scrypt for any amount of memory; minisign's own keys take 1 GiB.
constexpr std::uint64_t most_scrypt_memory = std::uint64_t{4} << 30;

std::uint64_t load_little_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

template <std::size_t N>
std::string_view view_of(const std::array<std::uint8_t, N>& bytes, std::size_t from = 0, std::size_t count = N) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), N).substr(from, count);
}

// The second line of the file, without its line end or surrounding blanks.
std::string_view base64_line(std::string_view text) {
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) return {};
    std::string_view line = text.substr(first_end + 1);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// The key stream that the password gives: scrypt with the file's salt and costs, as long as the key material.
MinisignKeyMaterial derive_stream(const MinisignSecretKeyFile& file, std::string_view password) {
    const ScryptCost cost = scrypt_cost(file.opslimit, file.memlimit);
    // scrypt holds 128 * r * N bytes for its table and 128 * r * p for its blocks.
    if (cost.n_log2 >= 40)
        throw std::invalid_argument("its scrypt costs are out of reach (N = 2^" + std::to_string(cost.n_log2) + ")");
    const std::uint64_t n = std::uint64_t{1} << cost.n_log2;
    const std::uint64_t memory = 128 * std::uint64_t{cost.r} * (n + 2) + 128 * std::uint64_t{cost.r} * cost.p;
    if (memory > most_scrypt_memory)
        throw std::invalid_argument("deriving its key from the password would take " + std::to_string(memory >> 20) +
                                    " MiB, more than the " + std::to_string(most_scrypt_memory >> 20) +
                                    " MiB this tool allows");
    MinisignKeyMaterial stream{};
    if (crypto_library().PBE_scrypt(password.data(), password.size(), file.salt.data(), file.salt.size(), n, cost.r,
                                    cost.p, memory, stream.data(), stream.size()) != 1)
        throw std::invalid_argument("libcrypto could not derive its key with scrypt (N = 2^" +
                                    std::to_string(cost.n_log2) + ", r = " + std::to_string(cost.r) +
                                    ", p = " + std::to_string(cost.p) + ")");
    return stream;
}

}  // namespace

ScryptCost scrypt_cost(std::uint64_t opslimit, std::uint64_t memlimit) {
    ScryptCost cost;
    opslimit = std::max<std::uint64_t>(opslimit, 32768);
    cost.r = 8;
    // The smallest N above half of the largest N that the limit allows.
    const auto smallest_above_half = [](std::uint64_t largest) {
        unsigned n_log2 = 1;
        while (n_log2 < 63 && (std::uint64_t{1} << n_log2) <= largest / 2) ++n_log2;
        return n_log2;
    };
    if (opslimit < memlimit / 32) {
        // Memory to spare: the operations bound N, and p stays 1.
        cost.p = 1;
        cost.n_log2 = smallest_above_half(opslimit / (cost.r * 4));
    } else {
        // Memory bounds N; the operations left over go to p.
        cost.n_log2 = smallest_above_half(memlimit / (cost.r * 128));
        const std::uint64_t rp = std::min<std::uint64_t>((opslimit / 4) >> cost.n_log2, 0x3fffffff);
        cost.p = static_cast<std::uint32_t>(rp) / cost.r;
    }
    return cost;
}

MinisignSecretKeyFile parse_minisign_secret_key(std::string_view text) {
    std::optional<std::string> bytes = base64_decode(base64_line(text));
    if (!bytes) throw std::invalid_argument("it is not a minisign secret key (its second line is not base64)");
    if (bytes->size() == public_key_file_bytes)
        throw std::invalid_argument("it is a minisign public key; give the secret key (minisign.key)");
    if (bytes->size() != secret_key_file_bytes)
        throw std::invalid_argument("it is not a minisign secret key (" + std::to_string(bytes->size()) +
                                    " bytes instead of " + std::to_string(secret_key_file_bytes) + ")");
    const WipedOnExit wiped(*bytes);
    const std::string_view view = *bytes;
    if (view.substr(0, 2) != "Ed")
        throw std::invalid_argument("it is not an Ed25519 minisign key (algorithm \"" + std::string(view.substr(0, 2)) +
                                    "\")");
    if (view.substr(4, 2) != "B2")
        throw std::invalid_argument("its checksum algorithm is unknown (\"" + std::string(view.substr(4, 2)) +
                                    "\" instead of \"B2\")");
    MinisignSecretKeyFile file;
    if (view.substr(2, 2) == "Sc")
        file.encrypted = true;
    else if (view.substr(2, 2) != std::string_view("\0\0", 2))
        throw std::invalid_argument("its key derivation is unknown (neither scrypt nor none)");
    std::copy_n(bytes->begin() + salt_at, file.salt.size(), file.salt.begin());
    file.opslimit = load_little_endian(view.substr(opslimit_at, 8));
    file.memlimit = load_little_endian(view.substr(memlimit_at, 8));
    std::copy_n(bytes->begin() + material_at, file.material.size(), file.material.begin());
    return file;
}

MinisignSecretKey open_minisign_secret_key(const MinisignSecretKeyFile& file, std::string_view password) {
    MinisignKeyMaterial material = file.material;
    if (file.encrypted) {
        MinisignKeyMaterial stream = derive_stream(file, password);
        for (std::size_t i = 0; i < material.size(); ++i) material[i] ^= stream[i];
        wipe(stream);
    }
    // The checksum covers the algorithm, the key id and the 64-byte secret key. `minisign -G -W`
    // computes none and leaves zeros (minisign 0.11); `minisign -C -W` keeps the one it had.
    std::string checked = "Ed";
    const WipedOnExit wiped(checked);
    checked.append(view_of(material, 0, 8 + 64));
    const std::string_view stored_checksum = view_of(material, 8 + 64, checksum_bytes);
    const bool intact = blake2b(checked, checksum_bytes) == stored_checksum ||
                        (!file.encrypted && stored_checksum == std::string(checksum_bytes, '\0'));
    if (!intact) {
        wipe(material);
        if (file.encrypted) throw WrongPassword("wrong password");
        throw std::invalid_argument("it is damaged (its checksum does not match its key)");
    }

    MinisignSecretKey key;
    std::copy_n(material.begin(), key.id.size(), key.id.begin());
    std::copy_n(material.begin() + 8, key.seed.size(), key.seed.begin());
    Ed25519PublicKey stored{};
    std::copy_n(material.begin() + 8 + 32, stored.size(), stored.begin());
    wipe(material);
    // A key whose halves disagree would sign with one key while the studio publishes the other.
    if (ed25519_public_key(key.seed) != stored)
        throw std::invalid_argument("it is damaged (its public key is not the one of its secret key)");
    return key;
}

}  // namespace kestrune
