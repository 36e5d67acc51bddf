// Loading news pictures from a real HTTPS server: alternatives, cache, placement, the pictures
// that must fail, and the whole pipeline against Pillow's.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "imaging/pillow_runner.h"
#include "news/core/promo_images.h"
#include "news/core/promo_picture.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Most tests draw pictures in memory, encode them here, serve them through PictureServer and fetch
// them with PromoImages::load. They then check pixels, captured standard output, request counts
// and the news_images cache. The server has to be the current site before load is called with a
// relative address. Tests that load pictures create their own PromoImages, so no cache entry
// passes from one test to another. The Pillow comparison skips server and cache and calls
// decode_picture and compose_promo_picture directly.
std::string encode(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    // The copy goes by length, so zero bytes inside the encoded picture survive.
    return bytes.toStdString();
}

QImage filled(QSize size, QRgb colour, QImage::Format format = QImage::Format_ARGB32) {
    QImage picture(size, format);
    // This overload takes a raw pixel value, which matches a QRgb in ARGB32 and RGB32; other
    // formats may read the number differently.
    picture.fill(colour);
    return picture;
}

// The start of a PNG that declares `width` x `height` pixels: enough for a reader to learn the
// size, far too little to decode.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    // PNG stores numbers with the high byte first: 10000 is 0x2710 and becomes 00 00 27 10.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        // The checksum covers the type and the data but not the length in front. A wrong one could
        // get the picture refused as damaged before its size is looked at.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
        return be32(data.size()) + body + be32(crc);
    };
    std::string ihdr = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string(64, '\0')) + chunk("IEND", "");
}

struct Served {
    int status;
    std::string body;
    std::string type;
};

// A picture server: fixed answers by path, with a count of the requests each path received.
class PictureServer {
public:
    explicit PictureServer(const std::map<std::string, Served>& answers) {
        for (const auto& [path, answer] : answers) {
            // Creating each counter before the server starts means the handlers only find existing
            // entries; the map's structure stays fixed while requests run, and only the atomic
            // counts change.
            hits_[path] = 0;
            // Path and answer are copied into the handler, since the map given to the constructor
            // is usually a temporary.
            server_.routes().Get(path, [this, path, answer](const httplib::Request&, httplib::Response& response) {
                // Counted before the answer is filled in, so a finished load is already included
                // in hits().
                ++hits_[path];
                response.status = answer.status;
                response.set_content(answer.body, answer.type);
            });
        }
        server_.start();
        server_.use_as_site();
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    // at() throws for a path that was not registered, so a misspelt path fails the test instead of
    // reading as zero requests.
    int hits(const std::string& path) { return hits_.at(path).load(); }
    test::HttpsServer& server() { return server_; }

private:
    test::HttpsServer server_;
    std::map<std::string, std::atomic<int>> hits_;
};

constexpr QSize kTarget{700, 420};
// load asks for its target size through a callable, so the size is wrapped in one that holds its
// own copy.
auto fixed_target(QSize size = kTarget) {
    return [size] { return size; };
}

// Loads `address`, giving the picture and what went to standard output.
std::pair<QImage, std::string> load_capturing(PromoImages& images, const Json& address, std::function<QSize()> target = fixed_target()) {
    // GoogleTest allows one capture of standard output at a time, so the helper ends it before
    // returning and must not be nested.
    testing::internal::CaptureStdout();
    QImage picture = images.load(address, target);
    return {picture, testing::internal::GetCapturedStdout()};
}

// The comparison picture takes its size from the argument, so this says nothing about the size
// being right; tests check that separately.
bool is_plain(const QImage& picture) { return picture == plain_picture(picture.size()); }

// The .png answers 404, the .jpg succeeds, and the .jpeg must then not be asked for. The 100 x 50
// picture grows sevenfold to 700 x 350, leaving (420 - 350) / 2 = 35 rows of panel colour above
// it.
TEST(PromoImages, MissingPngFallsBackToJpgAndIsCachedUnderThePngAddress) {
    PictureServer server({{"/news/a.png", {404, "missing", "text/plain"}},
                          {"/news/a.jpg", {200, encode(filled({100, 50}, qRgb(200, 30, 30), QImage::Format_RGB32), "JPEG"), "image/jpeg"}},
                          {"/news/a.jpeg", {200, "", "image/jpeg"}}});
    PromoImages images(2s);
    const auto [picture, output] = load_capturing(images, "/news/a.png");
    EXPECT_EQ(output, "");
    ASSERT_EQ(picture.size(), kTarget);
    EXPECT_EQ(picture.pixel(350, 34), PANEL_COLOUR);                    // above the 700 x 350 picture
    // Only a difference from the panel is asked for, because JPEG does not keep exact colours.
    EXPECT_NE(picture.pixel(350, 35), PANEL_COLOUR);
    EXPECT_EQ(server.hits("/news/a.png"), 1);
    EXPECT_EQ(server.hits("/news/a.jpg"), 1);
    EXPECT_EQ(server.hits("/news/a.jpeg"), 0);
    // The key holds the completed .png address even though the pixels came from the .jpg.
    EXPECT_EQ(images.news_images().count(server.url("/news/a.png") + "|700x420"), 1u);

    // The full address with blanks around it normalises to the same key as the relative one, so
    // the cached picture is returned.
    EXPECT_EQ(images.load(" " + server.url("/news/a.png") + "\n", fixed_target()), picture);
    EXPECT_EQ(server.hits("/news/a.png") + server.hits("/news/a.jpg"), 2);  // no new request
    images.load("/news/a.png", fixed_target({320, 180}));                   // another size is another entry
    EXPECT_EQ(server.hits("/news/a.png"), 2);
}

// Pictures are scaled to fit the target with their proportions kept, then centred. The 60 x 200
// one is scaled by 420 / 200 = 2.1 to 126 x 420 and starts at x = (700 - 126) / 2 = 287. The
// squares are 420 wide and start at (700 - 420) / 2 = 140.
TEST(PromoImages, FitsAndCentresOnThePanelColour) {
    QImage ink_frame = filled({300, 200}, qRgb(255, 255, 255));
    // The temporary painter is destroyed at the end of the statement, so drawing is finished
    // before the picture is copied into the table.
    QPainter(&ink_frame).fillRect(50, 40, 100, 50, QColor(10, 200, 90));  // white frame around 100 x 50 of ink
    QImage transparent_margin = filled({120, 60}, qRgba(0, 0, 0, 0));
    QPainter(&transparent_margin).fillRect(10, 5, 100, 50, QColor(10, 200, 90));
    struct Case {
        const char* name;
        QImage picture;
        QRect inside;  // where the picture lands; the rest is panel colour
        QRgb colour;   // its colour, for a solid picture
    } cases[] = {
        {"100 x 50 becomes 700 x 350 at y 35", filled({100, 50}, qRgb(200, 30, 30)), {0, 35, 700, 350}, qRgb(200, 30, 30)},
        {"white frame is trimmed first", ink_frame, {0, 35, 700, 350}, qRgb(10, 200, 90)},
        {"all white: a white square of the smaller side", filled({300, 200}, qRgb(250, 250, 250)), {140, 0, 420, 420}, qRgb(250, 250, 250)},
        {"one pixel", filled({1, 1}, qRgb(0, 0, 255)), {140, 0, 420, 420}, qRgb(0, 0, 255)},
        {"tall picture", filled({60, 200}, qRgb(9, 9, 9)), {287, 0, 126, 420}, qRgb(9, 9, 9)},
        {"fully transparent: only panel colour", filled({50, 50}, qRgba(255, 0, 0, 0)), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureServer server({{"/p.png", {200, encode(c.picture, "PNG"), "image/png"}}});
        // A new loader for each case lets the cache check at the end of the loop expect exactly
        // one entry.
        PromoImages images(2s);
        const QImage picture = images.load("/p.png", fixed_target());
        ASSERT_EQ(picture.size(), kTarget);
        // The fully transparent case leaves its rectangle empty, which selects the check for
        // nothing but panel colour.
        if (c.inside.isEmpty()) {
            EXPECT_TRUE(is_plain(picture));
        } else {
            EXPECT_EQ(picture.pixel(c.inside.topLeft()), c.colour);
            // In Qt bottomRight() is the last pixel inside the rectangle: for y 35 and height 350
            // it lies in row 384.
            EXPECT_EQ(picture.pixel(c.inside.bottomRight()), c.colour);
            EXPECT_EQ(picture.pixel(c.inside.center()), c.colour);
            for (const QPoint outside : {c.inside.topLeft() - QPoint(1, 1), c.inside.bottomRight() + QPoint(1, 1)}) {
                if (picture.rect().contains(outside)) {
                    EXPECT_EQ(picture.pixel(outside), PANEL_COLOUR);
                }
            }
        }
        // A transparent picture is a successful load all the same.
        EXPECT_EQ(images.news_images().size(), 1u);
    }
}

// A failed status moves on to the next candidate, but a 200 ends the search even if its body is no
// picture, so the good /html.jpg is not requested. For gone.png the tries give 404, 500 and 403;
// the message carries the last error while the URL line names the first address.
TEST(PromoImages, FailuresGiveThePlainPictureWithTwoLinesAndAreNotCached) {
    std::string truncated = encode(filled({200, 100}, qRgb(1, 2, 3)), "PNG");
    // Half the bytes keep the PNG's start intact, so the format is recognised and the failure
    // comes from the missing rest.
    truncated.resize(truncated.size() / 2);
    PictureServer server({{"/html.png", {200, "<!doctype html><p>Not here</p>", "text/html"}},
                          {"/html.jpg", {200, encode(filled({10, 10}, qRgb(1, 2, 3)), "JPEG"), "image/jpeg"}},
                          {"/gone.png", {404, "", "text/plain"}},
                          {"/gone.jpg", {500, "", "text/plain"}},
                          {"/gone.jpeg", {403, "", "text/plain"}},
                          {"/cut.png", {200, truncated, "image/png"}},
                          {"/huge.png", {200, png_header(10000, 10000), "image/png"}}});
    const std::string site = server.url("");
    struct Case {
        const char* name;
        // Held as JSON because an address may be of the wrong type; the URL line then shows the
        // value's JSON text.
        Json address;
        std::string error_contains;
        std::string url_line;
    } cases[] = {
        {"HTML with status 200: the alternatives are not tried", "/html.png", "not a picture", site + "/html.png"},
        {"every candidate fails: the last one's error", "gone.png", "403", site + "/gone.png"},
        {"truncated picture", site + "/cut.png", "not a picture", site + "/cut.png"},
        {"huge picture refused before decoding", "/huge.png", "too large (10000 x 10000", site + "/huge.png"},
        {"address that is not text", 5, "not text", "5"},
        {"address that is a list", Json::array({"/html.png"}), "not text", R"(["/html.png"])"},
    };
    // One loader serves all the cases, so the empty cache checked at the end covers every failure
    // above.
    PromoImages images(2s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {  // nothing cached: the second showing tries again
            const auto [picture, output] = load_capturing(images, c.address);
            EXPECT_TRUE(is_plain(picture));
            EXPECT_EQ(picture.size(), kTarget);
            const auto lines = QString::fromStdString(output).split('\n');
            // Two printed lines, each with its newline, split into three parts, the last one
            // empty. ASSERT guards the indexing below.
            ASSERT_EQ(lines.size(), 3) << output;
            EXPECT_TRUE(lines[0].startsWith("ERREUR IMAGE PROMO LAUNCHER: ")) << output;
            EXPECT_TRUE(lines[0].contains(QString::fromStdString(c.error_contains))) << output;
            EXPECT_EQ(lines[1].toStdString(), "URL IMAGE PROMO LAUNCHER: " + c.url_line);
        }
    }
    EXPECT_EQ(server.hits("/html.png"), 2);
    EXPECT_EQ(server.hits("/html.jpg"), 0);
    // Two hits on the last candidate show that the second attempt went through the whole chain
    // again.
    EXPECT_EQ(server.hits("/gone.jpeg"), 2);
    EXPECT_TRUE(images.news_images().empty());
}

// Empty text, blanks and JSON null all normalise to an empty address, so the three loads share one
// key and leave one entry. This counts as success, hence no output and no server.
TEST(PromoImages, EmptyAddressIsAPlainPictureCachedUnderItsSize) {
    PromoImages images(1s);
    for (const Json& address : {Json(""), Json("  "), Json()}) {
        const auto [picture, output] = load_capturing(images, address, fixed_target({320, 180}));
        EXPECT_TRUE(is_plain(picture));
        EXPECT_EQ(picture.size(), QSize(320, 180));
        EXPECT_EQ(output, "");
    }
    ASSERT_EQ(images.news_images().size(), 1u);
    EXPECT_EQ(images.news_images().begin()->first, "|320x180");
}

// When the size callable throws, load does not pass the exception on but returns a plain 820 x 420
// picture. The URL line prints the address as given, blanks included. The lambda needs its written
// return type, since a body that only throws would be deduced as void.
TEST(PromoImages, UnreadableTargetGivesTheLastResortPicture) {
    PromoImages images(1s);
    const auto [picture, output] =
        load_capturing(images, " /x.png ", [] () -> QSize { throw std::runtime_error("no picture area"); });
    EXPECT_EQ(picture.size(), QSize(820, 420));
    EXPECT_TRUE(is_plain(picture));
    EXPECT_EQ(output, "ERREUR IMAGE PROMO LAUNCHER: no picture area\nURL IMAGE PROMO LAUNCHER:  /x.png \n");
}

// A .gif address has no alternatives, so the 300 ms time-out is met once. Only the message's
// prefix is checked, which leaves the wording of the time-out error free.
TEST(PromoImages, SilentServerTimesOut) {
    test::HttpsServer server;
    server.add_stall_before_response("/slow.gif", 10s);
    server.start();
    server.use_as_site();
    PromoImages images(300ms);
    const auto [picture, output] = load_capturing(images, "/slow.gif");
    EXPECT_TRUE(is_plain(picture));
    EXPECT_NE(output.find("ERREUR IMAGE PROMO LAUNCHER: "), std::string::npos);
}

// Width and height are settled separately: a zero becomes 820 or 420, so {0, 500} gives 820 x 500,
// and small values are raised to at least 320 x 180.
TEST(PromoImages, TargetSize) {
    EXPECT_EQ(promo_target_size({0, 0}), QSize(820, 420));
    EXPECT_EQ(promo_target_size({720, 420}), QSize(720, 420));
    EXPECT_EQ(promo_target_size({100, 50}), QSize(320, 180));
    EXPECT_EQ(promo_target_size({0, 500}), QSize(820, 500));
}

// Pictures with a white frame, transparency and a GIF's first frame, through our pipeline and
// through Pillow's: the same pixels within a level or so.
TEST(PromoImages, MatchesPillowsPipeline) {
    const auto python = test::pillow_python();
    // A missing Pillow fails the test rather than skipping it.
    ASSERT_TRUE(python) << "python3 with PIL (Debian python3-pil, installed by scripts/setup) is needed";
    test::TempDir dir;
    QString error;
    // An animated GIF, made by Pillow since Qt cannot write GIF: red first frame, blue second.
    const QString gif = QString::fromStdString((dir / "two.gif").string());
    ASSERT_TRUE(test::run_python(*python, {"-c",
        "import sys\nfrom PIL import Image\n"
        "a = Image.new('RGB', (90, 60), (220, 20, 20)); b = Image.new('RGB', (90, 60), (20, 20, 220))\n"
        "a.save(sys.argv[1], save_all=True, append_images=[b], duration=100, loop=0)", gif}, &error))
        << error.toStdString();

    QImage framed(640, 360, QImage::Format_ARGB32);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The frame is uneven, 20 pixels left, 30 right, 12 above and 20 below, so trimming
            // has to find each side by itself and leave 590 x 328.
            const bool frame = x < 20 || x >= 610 || y < 12 || y >= 340;
            // Colour and alpha both vary inside the frame: pixel (100, 50) has red 100, green 5000
            // % 256 = 136, blue 50 and alpha 150, so blending over the background is compared too.
            framed.setPixel(x, y, frame ? qRgb(255, 255, 255) : qRgba(x % 256, (x * y) % 256, y % 256, (x + y) % 256));
        }
    }
    const QImage logo(test::source_file("resources/logo.png"));
    // If the logo cannot be read, a solid 800 x 600 picture takes its place and the case still
    // runs.
    const QImage photo = logo.isNull() ? filled({800, 600}, qRgb(90, 120, 40)) : logo;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"framed RGBA PNG", encode(framed, "PNG")},
        {"JPEG", encode(framed.convertToFormat(QImage::Format_RGB32), "JPEG")},
        {"animated GIF", test::read_file(gif.toStdString())},
        {"logo", encode(photo, "PNG")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file has no extension and is overwritten for each case, so its format has to be told
        // from the content.
        test::write_file(dir / "in", c.bytes);
        const QString out = QString::fromStdString((dir / "out.png").string());
        ASSERT_TRUE(test::run_python(*python, {test::source_file("tests/news/pillow_promo.py"), "render",
                                               QString::fromStdString((dir / "in").string()), out, "720", "420"},
                                     &error))
            << error.toStdString();
        const QImage theirs = QImage(out).convertToFormat(QImage::Format_RGB32);
        const QImage ours = compose_promo_picture(decode_picture(c.bytes), {720, 420});
        // The loops below read both pictures at the same coordinates, so unequal sizes must stop
        // the test here. A result that could not be read has size zero and stops here too.
        ASSERT_EQ(ours.size(), theirs.size());
        std::int64_t total = 0;
        int largest = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    // Absolute values keep differences of opposite sign from cancelling out in the
                    // mean.
                    total += std::abs(d);
                    largest = std::max(largest, std::abs(d));
                }
            }
        }
        // The divisor is the number of channel values, 720 x 420 x 3 = 907200. The mean limits
        // overall drift, while the largest difference catches a few bad pixels that the mean would
        // hide.
        const double mean = static_cast<double>(total) / (ours.width() * ours.height() * 3);
        EXPECT_LE(mean, 1.0);
        EXPECT_LE(largest, 8);
        std::printf("%-16s mean %.4f, largest %d\n", c.name, mean, largest);
    }
}

}  // namespace
}  // namespace kestrune
