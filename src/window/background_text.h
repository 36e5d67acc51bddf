// Text drawn onto pictures: placed by the left end of its ascender line, measured by the box of
// its ink, and drawn over a shadow 1 px to the right and 1 px down.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace kestrune {

// The box of the text's ink when drawn with its ascender line's left end at (0, 0), widened to
// whole pixels.
QRect text_box(const QFont& font, const QString& text);

// Draws `text` in `shadow` at origin + (1, 1), then in `colour` at `origin`; `origin` is the
// left end of the ascender line.
void draw_shadowed_text(QImage& picture, const QFont& font, const QString& text, QPoint origin, const QColor& colour,
                        const QColor& shadow);

}  // namespace kestrune
