/*
 * Lists a build folder by a depth-first walk that turns each file, reached directly or through a
 * link, into a release path with its source and size. scan_build resolves the root and hands it to
 * a BuildWalker, whose walk_folder and add_link call each other as links lead into folders. The
 * stack of open folders they share is what stops a link cycle.
 */
#include "build_scan.h"

#include <QString>
#include <algorithm>
#include <stdexcept>

#include "platform/paths.h"
#include "update/manifest.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

bool is_valid_utf8(const std::string& text) {
    // Decoding replaces invalid bytes with U+FFFD, so they do not survive the round trip: FF comes
    // back as EF BF BD.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

class BuildWalker {
public:
    explicit BuildWalker(fs::path root) : root_(std::move(root)) {}

    std::vector<BuildFile> walk() {
        walk_folder(root_, root_, "");
        // Directory iteration has no set order; sorting makes the result the same on each run.
        std::sort(files_.begin(), files_.end(), [](const BuildFile& a, const BuildFile& b) { return a.path < b.path; });
        // Moves the list out, so a walker serves for one walk.
        return std::move(files_);
    }

private:
    // `real` is the folder's resolved location, `seen` the location it is read through.
    void walk_folder(const fs::path& seen, const fs::path& real, const std::string& prefix) {
        open_folders_.push_back(real);
        for (const fs::directory_entry& entry : fs::directory_iterator(seen)) {
            const std::string name = path_to_utf8(entry.path().filename());
            const std::string path = prefix.empty() ? name : prefix + "/" + name;
            if (!is_valid_utf8(name)) throw std::runtime_error(path + ": the name is not valid UTF-8");
            // The link test comes first because is_directory and is_regular_file follow links, and
            // would let one past the checks in add_link.
            if (entry.is_symlink())
                add_link(entry.path(), path);
            else if (entry.is_directory())
                walk_folder(entry.path(), real / entry.path().filename(), path);
            else if (entry.is_regular_file())
                files_.push_back({path, entry.path(), entry.file_size()});
            else
                throw std::runtime_error(path + ": neither a file nor a folder; a release holds only files");
        }
        open_folders_.pop_back();
    }

    void add_link(const fs::path& link, const std::string& path) {
        std::error_code error;
        const fs::path target = fs::canonical(link, error);
        if (error) throw std::runtime_error(path + ": the link points nowhere (" + error.message() + ")");
        // The same rule as the launcher's: what a release holds must stay inside its folder.
        if (!path_is_contained(root_, path_to_utf8(target.lexically_relative(root_))))
            throw std::runtime_error(path + ": the link points outside the build folder, to " + path_to_utf8(target));
        if (fs::is_directory(target)) {
            // Only folders still open count: a link in `a` to `a` is refused, while two links to
            // one sibling folder are both walked, and its files are listed under each path.
            if (std::find(open_folders_.begin(), open_folders_.end(), target) != open_folders_.end())
                throw std::runtime_error(path + ": the link points back to a folder that contains it");
            walk_folder(link, target, path);
        } else if (fs::is_regular_file(target)) {
            files_.push_back({path, link, fs::file_size(target)});
        } else {
            throw std::runtime_error(path + ": the link leads to neither a file nor a folder");
        }
    }

    fs::path root_;
    std::vector<fs::path> open_folders_;  // resolved folders being walked, outermost first
    std::vector<BuildFile> files_;
};

}  // namespace

std::vector<BuildFile> scan_build(const fs::path& build_dir) {
    std::error_code error;
    // Link targets are compared with the root in resolved form, so the root must be resolved too.
    const fs::path root = fs::canonical(build_dir, error);
    if (error || !fs::is_directory(root))
        throw std::runtime_error("The build folder " + path_to_utf8(build_dir) + " does not exist or is not a folder");
    return BuildWalker(root).walk();
}

}  // namespace kestrune
