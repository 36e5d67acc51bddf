/*
 * Turns a font file name into a QFont for drawing on pictures. The locator searches the folders
 * for the file, registers it with Qt and takes the family name Qt reports; a known Arial file that
 * yields nothing can still be matched by family. The outcome, found or not, is cached by
 * lower-case name in state that the copies of one locator share under a mutex. picture_font puts
 * the default font in place of a failed lookup.
 */
#include "window/background_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/text.h"
#include "platform/paths.h"

namespace kestrune {

namespace {

// `file` must be lower case, because it is compared with names already lowered: "ArialBD.TTF"
// becomes "arialbd.ttf" and gives the bold Arial entry.
struct KnownFace {
    const char* file;
    const char* family;
    bool bold;
};
// The Windows font files the artwork asks for, and the face each one holds.
constexpr KnownFace kKnownFaces[] = {{"arial.ttf", "Arial", false}, {"arialbd.ttf", "Arial", true}};
// Families that fontconfig puts in Arial's place: same metrics, so the layout holds.
const QStringList kArialLike = {"Arial", "Liberation Sans", "Arimo"};

struct Face {
    QString family;
    bool bold = false;
};

const KnownFace* known_face(const std::string& file_name) {
    for (const KnownFace& face : kKnownFaces)
        if (to_lower_ascii(file_name) == face.file) return &face;
    return nullptr;
}

// The first regular file found for each of `names` (lower case; letter case of the files ignored)
// in `folders` and their subfolders, in one pass.
std::map<std::string, std::filesystem::path> find_font_files(const std::vector<std::filesystem::path>& folders,
                                                             const std::vector<std::string>& names) {
    std::map<std::string, std::filesystem::path> found;
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened sets `error`, which skips the loop and goes on to the
        // next folder instead of throwing.
        auto entry = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            const std::string name = to_lower_ascii(path_to_utf8(entry->path().filename()));
            // The first hit for a name stays, so earlier folders take precedence over later ones.
            if (found.count(name) || std::find(names.begin(), names.end(), name) == names.end()) continue;
            // Kept apart from `error`, so that one entry whose kind cannot be read does not end
            // the walk of the folder.
            std::error_code kind_error;
            if (entry->is_regular_file(kind_error)) found.emplace(name, entry->path());
            if (found.size() == names.size()) return found;
        }
    }
    return found;
}

// The weight comes from the caller; only the family name is taken from the loaded file.
std::optional<Face> face_from_file(const std::filesystem::path& file, bool bold) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path_to_utf8(file)));
    if (id < 0) return std::nullopt;  // not a font the system can read
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    return Face{families.first(), bold};
}

std::optional<Face> face_by_family(const KnownFace& known) {
    QFont font(known.family);
    font.setBold(known.bold);
    // QFontInfo tells which family the system really matched. If Arial resolved to an unrelated
    // family, the result is nullopt, not a font with other metrics.
    const QString resolved = QFontInfo(font).family();
    if (!kArialLike.contains(resolved, Qt::CaseInsensitive)) return std::nullopt;
    return Face{resolved, known.bold};
}

}  // namespace

std::vector<std::filesystem::path> platform_font_folders() {
    std::vector<std::filesystem::path> folders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        folders.push_back(path_from_utf8(folder.toStdString()));
    return folders;
}

FontLocator system_font_locator(std::vector<std::filesystem::path> folders, bool match_family) {
    struct Cache {
        std::mutex mutex;
        std::map<std::string, std::optional<Face>> faces;
        // The artwork's own files, looked for in one pass as soon as the locator exists: the
        // folders are large and the window asks for both while it is being built.
        std::shared_future<std::map<std::string, std::filesystem::path>> known_files;
    };
    auto cache = std::make_shared<Cache>();
    // The search thread gets its own copy of `folders`, since the original is moved into the
    // returned lambda. As the future comes from std::async, destroying the last copy of the
    // locator waits for the search to end.
    cache->known_files = std::async(std::launch::async, [folders] {
                             std::vector<std::string> names;
                             for (const KnownFace& face : kKnownFaces) names.emplace_back(face.file);
                             return find_font_files(folders, names);
                         }).share();
    return [cache, folders = std::move(folders), match_family](const std::string& file_name,
                                                               int pixel_size) -> std::optional<QFont> {
        // Held through search and loading, so simultaneous requests for one name do the work once.
        std::lock_guard lock(cache->mutex);
        const std::string key = to_lower_ascii(file_name);
        auto found = cache->faces.find(key);
        if (found == cache->faces.end()) {
            const KnownFace* known = known_face(file_name);
            std::optional<std::filesystem::path> file;
            if (known) {
                // Waits here if the first search is still running. Names outside the table are
                // searched for on the calling thread instead.
                const auto& files = cache->known_files.get();
                if (const auto entry = files.find(key); entry != files.end()) file = entry->second;
            } else if (auto files = find_font_files(folders, {key}); !files.empty()) {
                file = files.begin()->second;
            }
            std::optional<Face> face;
            if (file) face = face_from_file(*file, known && known->bold);
            if (!face && known && match_family) face = face_by_family(*known);
            // A miss is stored too, so a font installed later is not noticed by this locator.
            found = cache->faces.emplace(key, face).first;
        }
        if (!found->second) return std::nullopt;
        // The size is not part of the cache key: one cached face serves requests for 12 px and 40
        // px alike.
        QFont font(found->second->family);
        font.setPixelSize(pixel_size);
        font.setBold(found->second->bold);
        return font;
    };
}

FontLocator system_font_locator() { return system_font_locator(platform_font_folders()); }

QFont default_picture_font(int pixel_size) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixel_size);
    font.setBold(false);
    return font;
}

QFont picture_font(const FontLocator& locator, const std::string& file_name, int pixel_size) {
    // An empty locator is allowed and leads straight to the default font.
    if (locator) {
        if (auto font = locator(file_name, pixel_size)) return *font;
    }
    return default_picture_font(pixel_size);
}

}  // namespace kestrune
