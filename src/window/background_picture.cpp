#include "window/background_picture.h"

#include <QImageReader>
#include <stdexcept>

#include "platform/paths.h"

namespace kestrune {

QImage read_first_frame(const std::filesystem::path& file) {
    const QString name = QString::fromStdString(path_to_utf8(file));
    QImageReader reader(name);
    // The content decides, as a renamed JPEG is still a JPEG.
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull()) throw std::runtime_error(path_to_utf8(file) + " : " + reader.errorString().toStdString());
    return picture;
}

QImage drop_alpha(const QImage& picture) {
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    // Straight (not premultiplied) colour first, so transparent pixels keep their colour.
    QImage opaque = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) line[x] |= 0xff000000u;
    }
    opaque.reinterpretAsFormat(QImage::Format_RGB32);  // same depth: always succeeds
    return opaque;
}

}  // namespace kestrune
