// Reading the pictures the background is made of: the first frame of a PNG, JPEG or GIF file,
// as an opaque RGB picture or with its alpha channel.
#pragma once

#include <QImage>
#include <filesystem>

namespace kestrune {

// The file's first frame, whatever its extension says. Throws std::runtime_error naming the
// file and the decoder's reason when it is not a readable picture.
QImage read_first_frame(const std::filesystem::path& file);

// The picture as QImage::Format_RGB32 with its alpha channel dropped: colours are kept as they
// are, even under fully transparent pixels.
QImage drop_alpha(const QImage& picture);

}  // namespace kestrune
