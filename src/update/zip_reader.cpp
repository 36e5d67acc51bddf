#include "update/zip_reader.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/paths.h"
#include "update/zip_inflate.h"
#include "update/zip_library.h"

namespace kestrune {

namespace {

std::string libzip_message(int code) {
    zip_error_t error;
    zip_library().error_init_with_code(&error, code);
    std::string text = zip_library().error_strerror(&error);
    zip_library().error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_library().fclose(file); }
};

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& archive) : archive_name_(path_to_utf8(archive)) {
    int code = 0;
    // libzip takes file names as UTF-8 on Windows and as the native bytes elsewhere.
    archive_ = zip_library().open(archive_name_.c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr)
        throw std::runtime_error("Cannot open the archive " + archive_name_ + ": " + libzip_message(code));
    const zip_int64_t count = zip_library().get_num_entries(archive_, 0);
    count_ = count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

ZipReader::~ZipReader() { zip_library().discard(archive_); }

ZipMember ZipReader::member(std::uint64_t index) const {
    // STRICT: UTF-8 only when general purpose bit 11 says so, code page 437 otherwise, never a guess.
    const char* name = zip_library().get_name(archive_, index, ZIP_FL_ENC_STRICT);
    if (name == nullptr)
        throw std::runtime_error("Cannot read member " + std::to_string(index + 1) + " of the archive " +
                                 archive_name_ + ": " + zip_library().strerror(archive_));
    zip_stat_t stat;
    if (zip_library().stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        throw std::runtime_error("Cannot read member \"" + std::string(name) + "\" of the archive " + archive_name_ +
                                 ": " + zip_library().strerror(archive_));
    return {name, stat.size};
}

std::string ZipReader::member_error(std::uint64_t index, const std::string& reason) const {
    const char* name = zip_library().get_name(archive_, index, ZIP_FL_ENC_STRICT);
    return "Cannot extract \"" + std::string(name != nullptr ? name : "?") + "\" from the archive " + archive_name_ +
           ": " + reason;
}

void ZipReader::read_member(std::uint64_t index,
                            const std::function<void(const char* data, std::size_t size)>& sink) const {
    zip_stat_t stat;
    if (zip_library().stat_index(archive_, index, 0, &stat) != 0)
        throw std::runtime_error(member_error(index, zip_library().strerror(archive_)));
    // Checked first so that the message says why, rather than libzip's "No password provided".
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw std::runtime_error(member_error(index, "the member is encrypted"));
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_library().compression_method_supported(stat.comp_method, 0))
        throw std::runtime_error(
            member_error(index, "unsupported compression method " + std::to_string(stat.comp_method)));

    // Kept from member to member: a fresh piece for each of thousands of small members costs more
    // than reading some of them.
    if (piece_.empty()) piece_.resize(piece_size);
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE && (stat.valid & ZIP_STAT_CRC)) {
        inflate(index, stat, sink);
        return;
    }

    std::unique_ptr<zip_file_t, FileCloser> file(zip_library().fopen_index(archive_, index, 0));
    if (!file) throw std::runtime_error(member_error(index, zip_library().strerror(archive_)));
    try {
        DeclaredSize declared(stat.size);
        for (;;) {
            const zip_int64_t got = zip_library().fread(file.get(), piece_.data(), piece_.size());
            if (got < 0) throw MemberContentError(zip_library().file_strerror(file.get()));
            if (got == 0) break;
            declared.count(static_cast<std::size_t>(got));
            sink(piece_.data(), static_cast<std::size_t>(got));
        }
        // libzip checks the CRC-32 when the end of the data is reached; a short member fails it too.
        declared.check_whole();
    } catch (const MemberContentError& error) {
        // The sink's own failures (a write) pass as they are.
        throw std::runtime_error(member_error(index, error.what()));
    }
}

void ZipReader::inflate(std::uint64_t index, const zip_stat_t& stat,
                        const std::function<void(const char* data, std::size_t size)>& sink) const {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_library().fopen_index(archive_, index, ZIP_FL_COMPRESSED));
    if (!file) throw std::runtime_error(member_error(index, zip_library().strerror(archive_)));
    if (compressed_piece_.empty()) compressed_piece_.resize(compressed_piece_size);
    const auto read = [&](char* data, std::size_t size) {
        const zip_int64_t got = zip_library().fread(file.get(), data, size);
        if (got < 0) throw MemberContentError(zip_library().file_strerror(file.get()));
        return static_cast<std::size_t>(got);
    };
    try {
        inflate_member({read, sink}, stat.size, stat.crc, compressed_piece_, piece_);
    } catch (const MemberContentError& error) {
        // The sink's own failures (a write) pass as they are.
        throw std::runtime_error(member_error(index, error.what()));
    }
}

}  // namespace kestrune
