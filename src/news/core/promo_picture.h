// Turning downloaded bytes into the news panel's picture: decode, trim the white border, fit
// into the target size and centre on the panel's colour. Pictures are opaque RGB
// (QImage::Format_RGB32) of exactly the target size.
#pragma once

#include <cstdint>
#include <string>

#include <QImage>
#include <QRgb>
#include <QSize>

namespace kestrune {

inline constexpr QRgb PANEL_COLOUR = 0xff182447;
inline constexpr QSize LAST_RESORT_PICTURE_SIZE{820, 420};

// The image area's size, with 820 x 420 in place of a reported 0 and at least 320 x 180.
QSize promo_target_size(QSize area);

// A picture of `target` filled with the panel colour.
QImage plain_picture(QSize target);

// Pictures above this many pixels are refused before decoding: a 10,000 x 10,000 picture would
// take 400 MB decoded.
inline constexpr std::int64_t MAX_PROMO_PIXELS = 40'000'000;

// The first frame of a PNG, JPEG or GIF (any format Qt reads), as Format_ARGB32 when it has an
// alpha channel and Format_RGB32 otherwise. Throws std::runtime_error with a readable message
// when the bytes are not a picture or the picture is too large.
QImage decode_picture(const std::string& bytes, std::int64_t max_pixels = MAX_PROMO_PIXELS);

// Trims the white border (a failure there keeps the picture whole), scales to fit `target`
// keeping the aspect ratio (small pictures are enlarged), and pastes the result centred on a
// plain picture, blended by its alpha.
QImage compose_promo_picture(const QImage& decoded, QSize target);

}  // namespace kestrune
