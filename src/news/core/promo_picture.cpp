/*
 * Decodes downloaded bytes and lays the result out as a panel picture of fixed size. Size limits
 * apply before and during decoding, so a small file cannot expand into a huge picture. Composing
 * then trims, scales and pastes onto a plain canvas, which makes the result opaque whatever the
 * source was.
 */
#include "news/core/promo_picture.h"

#include <algorithm>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "imaging/compose.h"
#include "imaging/scaling.h"
#include "imaging/white_trim.h"

namespace kestrune {

QSize promo_target_size(QSize area) {
    // Each side is replaced on its own before the minimum applies: an area of 0 x 100 gives 820 x
    // 180.
    const int width = area.width() > 0 ? area.width() : LAST_RESORT_PICTURE_SIZE.width();
    const int height = area.height() > 0 ? area.height() : LAST_RESORT_PICTURE_SIZE.height();
    return {std::max(width, 320), std::max(height, 180)};
}

QImage plain_picture(QSize target) { return solid_picture(target, PANEL_COLOUR); }

QImage decode_picture(const std::string& bytes, std::int64_t max_pixels) {
    // The array refers to the bytes without copying them, so `bytes` must outlive the reader, as
    // it does within this call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A second guard beside the pixel count, for formats that cannot tell their size up front.
    reader.setAllocationLimit(static_cast<int>(max_pixels * 4 / (1024 * 1024)) + 1);
    // The default limit of 40,000,000 pixels at 4 bytes each allows 152 + 1 = 153 MB above. The
    // size asked for here may be invalid for some formats, and the product is taken in 64 bits so
    // that large sides cannot overflow.
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > max_pixels) {
        throw std::runtime_error("The picture is too large (" + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + " pixels).");
    }
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        throw std::runtime_error("The downloaded file is not a picture (" + reader.errorString().toStdString() + ").");
    }
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage compose_promo_picture(const QImage& decoded, QSize target) {
    QImage picture = decoded;
    try {
        picture = trim_white_border(decoded);
    } catch (const std::exception&) {
        // Cosmetic: the untrimmed picture will do.
    }
    const QImage scaled = fit_within(picture, target);
    QImage canvas = plain_picture(target);
    // Half the space left over goes on each side: a 400 x 300 picture fitted into 820 x 420
    // becomes 560 x 420 and is pasted at (130, 0).
    paste_by_alpha(canvas, scaled, {(target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2});
    return canvas;
}

}  // namespace kestrune
