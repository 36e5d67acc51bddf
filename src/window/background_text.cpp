/*
 * Measures and draws text from the same reference, the ascender line, so a box from text_box moved
 * by `origin` covers the ink of the main text; the shadow reaches 1 px further right and down.
 */
#include "window/background_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <stdexcept>

namespace kestrune {

namespace {
// From the ascender line down to the baseline, in whole pixels as the font's metrics give it.
int ascent(const QFont& font) { return QFontMetrics(font).ascent(); }
}  // namespace

QRect text_box(const QFont& font, const QString& text) {
    QPainterPath path;
    path.addText(QPointF(0, ascent(font)), font, text);
    const QRectF ink = path.boundingRect();
    // Text without ink, such as spaces, gives a null rectangle.
    if (ink.isEmpty()) return {};
    const int left = static_cast<int>(std::floor(ink.left()));
    const int top = static_cast<int>(std::floor(ink.top()));
    const int right = static_cast<int>(std::ceil(ink.right()));
    const int bottom = static_cast<int>(std::ceil(ink.bottom()));
    // QRect's corners are inclusive, hence the - 1: ink from 0.4 to 7.2 gives left 0, right 8,
    // last column 7 and width 8.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void draw_shadowed_text(QImage& picture, const QFont& font, const QString& text, QPoint origin, const QColor& colour,
                        const QColor& shadow) {
    QPainter painter(&picture);
    if (!painter.isActive()) throw std::runtime_error("the picture cannot be drawn on");
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    // drawText takes the baseline: origin y 20 with an ascent of 15 gives 35, and 36 for the
    // shadow, which goes first so the text covers it.
    const int baseline = origin.y() + ascent(font);
    painter.setPen(shadow);
    painter.drawText(QPoint(origin.x() + 1, baseline + 1), text);
    painter.setPen(colour);
    painter.drawText(QPoint(origin.x(), baseline), text);
}

}  // namespace kestrune
