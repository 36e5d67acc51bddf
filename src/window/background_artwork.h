// The pictures the window's background is drawn from: the background picture and the logo, read
// from the resource folder and made ready to draw on. Decoding them and filling a fresh buffer of
// the window's size costs about as much as building all the widgets, so after each build it runs
// on a worker thread while the window waits to be shown (read_background_artwork_async), and the
// window takes the result before it shows itself.
#pragma once

#include <QImage>
#include <QSize>
#include <filesystem>
#include <optional>
#include <string>

#include "widgets/background_job.h"

namespace kestrune {

// A picture read from a file, or why it could not be read.
struct PictureRead {
    QImage picture;     // null when it could not be read
    std::string error;  // the reader's message then
};

struct BackgroundArtwork {
    std::optional<std::filesystem::path> file;  // the background found, if any
    PictureRead original;                       // opaque (alpha dropped)
    QImage canvas;                              // the original cover-cropped to the size asked, in a buffer of its own
    PictureRead logo;                           // shrunk into its 90 x 90 box (at the factor asked)
};

// The first of bg_lch_1280_980 .png, .jpg, .jpeg, .gif that exists in `folder`.
std::optional<std::filesystem::path> find_background_picture(const std::filesystem::path& folder);

// logo.png from `folder`, with its alpha channel, shrunk to fit its box taken to `factor`
// (ui_scale, times the screen's device pixel ratio).
PictureRead read_logo(const std::filesystem::path& folder, double factor);

// Everything above for a background of `size` pixels. Never throws: failures are in the result.
BackgroundArtwork read_background_artwork(const std::filesystem::path& folder, QSize size, double factor);

// The same on the background pool, started now. Only once the QApplication exists: Qt's picture
// readers must not run while it is being constructed.
BackgroundRun<BackgroundArtwork> read_background_artwork_async(std::filesystem::path folder, QSize size, double factor);

}  // namespace kestrune
