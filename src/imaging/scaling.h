// Picture scaling built on the Lanczos resampler: fitting inside a box with the aspect ratio
// kept, and covering an exact size with a centred crop.
#pragma once

#include <QImage>
#include <QSize>

namespace kestrune {

// The size of a `picture` scaled to fit inside `box` with its aspect ratio kept: when it is
// relatively wider than the box it takes the box's width, otherwise the box's height; the other
// side is rounded to the nearest pixel (halves up) and is at least 1.
QSize fit_size(QSize picture, QSize box);

// Scales the picture to fit_size(picture, box), enlarging small pictures as well.
QImage fit_within(const QImage& picture, QSize box);

// Scales the picture down to fit inside `box`; a picture that already fits is returned as is.
QImage shrink_to_fit(const QImage& picture, QSize box);

// The largest centred region of the picture with the aspect ratio of `size` (its edges may fall
// between pixels), resampled to exactly `size`: what does not fit is cut off in one direction,
// half at each end, and nothing is stretched.
QImage cover_crop(const QImage& picture, QSize size);

}  // namespace kestrune
