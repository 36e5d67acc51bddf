#include "trust/spc_indirect_data.h"

#include <cstdint>

namespace kestrune {

namespace {

constexpr unsigned char sequence_tag = 0x30;
constexpr unsigned char oid_tag = 0x06;
constexpr unsigned char octet_string_tag = 0x04;

// Reads DER elements one after the other from a span of bytes.
class DerReader {
public:
    explicit DerReader(std::string_view bytes) : rest_(bytes) {}

    bool at_end() const { return rest_.empty(); }

    // The contents of the next element if it has tag `tag` (definite length only), else nothing.
    std::optional<std::string_view> next(unsigned char tag) {
        const auto element = next_element();
        if (!element || element->tag != tag) return std::nullopt;
        return element->contents;
    }

    // Passes over the next element, whatever it is; false when there is none.
    bool skip() { return next_element().has_value(); }

private:
    struct Element {
        unsigned char tag;
        std::string_view contents;
    };

    std::optional<Element> next_element() {
        if (rest_.size() < 2) return std::nullopt;
        const auto tag = static_cast<unsigned char>(rest_[0]);
        const auto first = static_cast<unsigned char>(rest_[1]);
        std::size_t header = 2;
        std::uint64_t length = first;
        if (first & 0x80) {
            const std::size_t count = first & 0x7f;
            if (count == 0 || count > 4 || rest_.size() < 2 + count) return std::nullopt;  // indefinite or huge
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<unsigned char>(rest_[2 + i]);
            header += count;
        }
        if (length > rest_.size() - header) return std::nullopt;
        Element element{tag, rest_.substr(header, static_cast<std::size_t>(length))};
        rest_.remove_prefix(header + static_cast<std::size_t>(length));
        return element;
    }

    std::string_view rest_;
};

}  // namespace

std::optional<SpcIndirectData> read_spc_indirect_data(std::string_view der) {
    DerReader outer(der);
    const auto content = outer.next(sequence_tag);
    if (!content || !outer.at_end()) return std::nullopt;
    // SEQUENCE { data SEQUENCE { type OID, value ANY OPTIONAL },
    //            messageDigest SEQUENCE { SEQUENCE { algorithm OID, parameters ANY OPTIONAL }, digest OCTET STRING } }
    DerReader fields(*content);
    const auto data = fields.next(sequence_tag);
    const auto message_digest = fields.next(sequence_tag);
    if (!data || !message_digest || !fields.at_end()) return std::nullopt;
    const auto object_type = DerReader(*data).next(oid_tag);
    DerReader digest_info(*message_digest);
    const auto algorithm = digest_info.next(sequence_tag);
    const auto digest = digest_info.next(octet_string_tag);
    if (!object_type || !algorithm || !digest || !digest_info.at_end()) return std::nullopt;
    DerReader algorithm_fields(*algorithm);
    const auto algorithm_oid = algorithm_fields.next(oid_tag);
    if (!algorithm_oid || (!algorithm_fields.at_end() && (!algorithm_fields.skip() || !algorithm_fields.at_end())))
        return std::nullopt;
    return SpcIndirectData{*object_type, *algorithm_oid, *digest, *content};
}

}  // namespace kestrune
