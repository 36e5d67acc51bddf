// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune::test {

class TempDir {
public:
    // A fresh folder in `parent` (the system's temporary folder by default).
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `file`, creating parent folders.
void write_file(const std::filesystem::path& file, const std::string& content);
std::string read_file(const std::filesystem::path& file);

// Points the launcher's fixed folders into a fresh temporary folder for one test.
class TempLocations {
public:
    TempLocations();
    TempDir root;
    std::filesystem::path roaming() const { return root.path() / "roaming"; }
    std::filesystem::path local() const { return root.path() / "local"; }
};

}  // namespace kestrune::test
