// The white-border trim and the Lanczos fit on pictures of arbitrary size, format and pixels.
// Sides are bounded (at most 96 pixels, 4096 in all) so that each run stays fast.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "imaging/lanczos.h"
#include "imaging/scaling.h"
#include "imaging/white_trim.h"

namespace {

constexpr int MAX_SIDE = 96;
constexpr int MAX_AREA = 4096;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end this gives zeros, so even empty input makes a valid case: a 1 x 1 box and a 1 x
    // 1 Format_RGB32 picture.
    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    int side() { return 1 + byte() % MAX_SIDE; }
    // The rest of the input, repeated to fill `out`.
    void fill(std::uint8_t* out, std::size_t length) {
        const std::size_t rest = size_ - std::min(position_, size_);
        // Wraps around the unread bytes without consuming them; with none left, 0xff is used and
        // the modulo by zero is never reached.
        for (std::size_t i = 0; i < length; ++i) out[i] = rest ? data_[position_ + i % rest] : 0xff;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

QImage make_picture(Input& input) {
    static constexpr QImage::Format formats[] = {QImage::Format_RGB32,
                                                 QImage::Format_ARGB32,
                                                 QImage::Format_RGB888,
                                                 QImage::Format_Grayscale8,
                                                 QImage::Format_ARGB32_Premultiplied,
                                                 QImage::Format_Indexed8};
    const QImage::Format format = formats[input.byte() % std::size(formats)];
    const int width = input.side();
    // Width is at most 96, so the quotient is at least 4096 / 96 = 42 and the height never drops
    // to zero.
    const int height = std::min(input.side(), MAX_AREA / width);
    QImage picture(width, height, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> colours;
        // A full table of 256 colours makes every pixel byte a valid index; the first eight are
        // fully transparent.
        for (int i = 0; i < 256; ++i) colours.push_back(qRgba(i, 255 - i, i / 2 + 100, i < 8 ? 0 : 255));
        picture.setColorTable(colours);
    }
    input.fill(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
    return picture;
}

}  // namespace

// Two bytes choose the box, the next three the format, width and height, and the rest the pixels.
// Changing this order changes what saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const QSize box(input.side(), input.side());
    const QImage picture = make_picture(input);

    const QImage trimmed = kestrune::trim_white_border(picture);
    FUZZ_CHECK(!trimmed.isNull() && trimmed.width() <= picture.width() && trimmed.height() <= picture.height());

    const QSize fitted = kestrune::fit_size(picture.size(), box);
    FUZZ_CHECK(fitted.width() >= 1 && fitted.height() >= 1 && fitted.width() <= box.width() &&
               fitted.height() <= box.height());
    // The fit must touch the box on one side, so small pictures are enlarged: 20 x 10 in a 40 x 40
    // box has to become 40 x 20.
    FUZZ_CHECK(fitted.width() == box.width() || fitted.height() == box.height());
    FUZZ_CHECK(kestrune::fit_within(trimmed, box).size() == kestrune::fit_size(trimmed.size(), box));
    FUZZ_CHECK(kestrune::cover_crop(picture, box).size() == box);
    const QImage shrunk = kestrune::shrink_to_fit(picture, box);
    // Only the upper bound is checked here, since a picture smaller than the box need not touch
    // it.
    FUZZ_CHECK(shrunk.width() <= box.width() && shrunk.height() <= box.height());
    return 0;
}
