/*
 * Finds the background picture in a folder, decodes it, crops it to the window size and reads the
 * logo, all into one value that can be built on a pool thread. Read failures are stored as text
 * beside an empty picture instead of being thrown, so the receiver can tell a missing file from an
 * unreadable one. The steps depend on each other: without a file or a decoded original, the rest
 * is skipped.
 */
#include "window/background_artwork.h"

#include <exception>
#include <string>
#include <system_error>

#include "imaging/scaling.h"
#include "widgets/ui_scale.h"
#include "window/background_picture.h"

namespace kestrune {

namespace {

constexpr const char* kBackgroundName = "bg_lch_1280_980";
// Order is priority: when both a .png and a .jpg exist, the .png is taken.
constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".gif"};
constexpr QSize kLogoBox{90, 90};

// Runs `read` and turns a std::exception into an empty picture with its message; on success the
// message stays empty.
template <typename Read>
PictureRead read_picture(Read read) {
    try {
        return {read(), {}};
    } catch (const std::exception& error) {
        return {QImage(), error.what()};
    }
}

}  // namespace

std::optional<std::filesystem::path> find_background_picture(const std::filesystem::path& folder) {
    for (const char* extension : kExtensions) {
        const auto candidate = folder / (std::string(kBackgroundName) + extension);
        // With an error code, exists() reports a folder it cannot query as false instead of
        // throwing, and the search moves on.
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

// Decoding, conversion and resizing all happen inside the callable, so a failure in any of them
// ends up in the returned message.
PictureRead read_logo(const std::filesystem::path& folder, double factor) {
    return read_picture([&] {
        return scaled_to_fit(read_first_frame(folder / "logo.png").convertToFormat(QImage::Format_ARGB32), kLogoBox,
                             factor);
    });
}

BackgroundArtwork read_background_artwork(const std::filesystem::path& folder, QSize size, double factor) {
    BackgroundArtwork artwork;
    artwork.file = find_background_picture(folder);
    if (!artwork.file) return artwork;
    artwork.original = read_picture([&] { return drop_alpha(read_first_frame(*artwork.file)); });
    // The result still carries the file and the error text here, unlike the return above, where no
    // file was found.
    if (artwork.original.picture.isNull()) return artwork;
    try {
        artwork.canvas = cover_crop(artwork.original.picture, size);
        // A crop to the picture's own size shares the original's pixels: copy them now, not
        // when the first drawing detaches them.
        if (artwork.canvas.constBits() == artwork.original.picture.constBits()) artwork.canvas.detach();
    } catch (const std::exception&) {
        artwork.canvas = QImage();  // drawn again by the window, which reports the error
    }
    // Reached even when the crop failed, and a logo that cannot be read leaves the background
    // results untouched.
    artwork.logo = read_logo(folder, factor);
    return artwork;
}

// The job owns its folder path and copies of size and factor, since it may still run after the
// caller has returned. The factor is the caller's, not the one current when the job runs.
BackgroundRun<BackgroundArtwork> read_background_artwork_async(std::filesystem::path folder, QSize size,
                                                               double factor) {
    return run_in_background(
        [folder = std::move(folder), size, factor] { return read_background_artwork(folder, size, factor); });
}

}  // namespace kestrune
