#include "platform/path_rules.h"

#include <cerrno>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

namespace {
std::filesystem::path normalised(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::absolute(path, error);
    if (error) result = path;
    result = result.lexically_normal();
    // "a/b/" normalises to "a/b/" with an empty last element; it names the same folder as "a/b".
    if (!result.empty() && !result.has_filename() && result != result.root_path()) result = result.parent_path();
    return result;
}

// Whether the first elements of `path` are those of `prefix`.
bool starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    auto element = path.begin();
    for (const auto& wanted : prefix) {
        if (element == path.end() || !same_name(path_to_utf8(*element), path_to_utf8(wanted))) return false;
        ++element;
    }
    return true;
}

std::size_t element_count(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}
}  // namespace

bool same_name(std::string_view a, std::string_view b) {
#ifdef _WIN32
    // Ordinal comparison with the system's case table, the rule NTFS and the environment use.
    const std::wstring wide_a = path_from_utf8(a).wstring();
    const std::wstring wide_b = path_from_utf8(b).wstring();
    return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto left = normalised(a);
    const auto right = normalised(b);
    return element_count(left) == element_count(right) && starts_with(left, right);
}

std::string path_key(const std::filesystem::path& path) {
#ifdef _WIN32
    // Upper case by the system's table, as CompareStringOrdinal folds case when it ignores it.
    std::wstring text = normalised(path).generic_wstring();
    if (!text.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()), text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr, 0);
    return path_to_utf8(std::filesystem::path(text));
#else
    return path_to_utf8(normalised(path));
#endif
}

bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    return starts_with(normalised(inner), normalised(outer));
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(path, error);
    if (error) result = std::filesystem::absolute(path, error).lexically_normal();
    return result;
}

bool is_cross_device(const std::error_code& error) {
    if (error == std::errc::cross_device_link) return true;
#ifdef _WIN32
    return error.category() == std::system_category() && error.value() == ERROR_NOT_SAME_DEVICE;
#else
    return false;
#endif
}

}  // namespace kestrune::platform
