#include "foundation/json_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "foundation/json_parse.h"
#include "foundation/paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrune {

std::optional<nlohmann::ordered_json> read_json_object(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    try {
        auto parsed = parse_json(buffer.str());
        if (!parsed.is_object()) return std::nullopt;
        return parsed;
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

std::string format_json(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
std::string system_message(const std::string& what, const std::filesystem::path& file) {
    return what + " " + path_to_utf8(file) + ": " + std::strerror(errno);
}
}  // namespace

void write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    std::random_device random;
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(random() % 1000000);
#ifdef _WIN32
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error(system_message("Cannot write", temporary));
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error(system_message("Cannot write", temporary));
        }
    }
#else
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(system_message("Cannot write", temporary));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string message = system_message("Cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw std::runtime_error(message);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the file, or a power cut can leave
    // an empty file behind the new name.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string message = system_message("Cannot write", temporary);
        ::unlink(temporary.c_str());
        throw std::runtime_error(message);
    }
#endif
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot replace " + path_to_utf8(file) + ": " + error.message());
    }
}

}  // namespace kestrune
