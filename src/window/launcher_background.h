// The main window's background: the picture from the resource folder cover-cropped to the window,
// with the logo, the header text and the footer drawn onto it, shown beneath every other widget
// and drawn again 80 ms after the window last moved or changed size.
#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/locations.h"
#include "widgets/ui_scale.h"
#include "window/background_artwork.h"
#include "window/background_fonts.h"

class QLabel;
class QTimer;
class QWidget;

namespace kestrune {

class LauncherState;

// Where the footer goes on a picture: centred (the floor of the half, also when wider than the
// picture) and 10 px above the bottom edge, at `factor` (see ui_scale).
QPoint footer_origin(QSize picture, QSize text, double factor = ui_scale());
// Where the header text starts, right of a logo drawn `logo_width` pixels wide.
int header_text_x(int logo_width, double factor = ui_scale());

class LauncherBackground : public QObject {
public:
    // Lives as long as the main window and survives its rebuilds. `resource_folder` holds the
    // background picture and the logo; `fonts` finds the system font files.
    LauncherBackground(QWidget* window, std::shared_ptr<LauncherState> state, int redraw_delay_ms = 80,
                       std::filesystem::path resource_folder = resource_dir(),
                       FontLocator fonts = system_font_locator());

    // The first of bg_lch_1280_980 .png, .jpg, .jpeg, .gif that exists.
    std::optional<std::filesystem::path> find_launcher_background() const;
    // Starts reading the pictures for the window's current size on a worker thread; the next load
    // takes them from there instead of reading them itself.
    void read_ahead();
    // Called at construction and at every rebuild (after the old children are gone): loads the
    // picture anew, draws it with the texts of the current language, creates the label beneath all
    // of the window's children and returns it; nullptr when no picture could be loaded.
    QLabel* load_launcher_background();
    // The window moved or changed size: draw again once no such change came for the delay.
    void on_launcher_background_resize();
    // Draws the background at the window's current size.
    void refresh_launcher_background();
    // Where the footer text's ink lies on the background label, in the label's coordinates.
    QRect footer_rect() const;
    // Draws `logo`, the header text and the footer onto `picture` (opaque RGB) in place.
    void draw_header_on_background(QImage& picture, const PictureRead& logo) const;

    const QImage& bg_original() const { return bg_original_; }
    QLabel* bg_label() const { return bg_label_; }
    const QPixmap& bg_tk() const { return bg_tk_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget_picture();
    QSize window_size() const;
    // The background is drawn for the screen's own pixels: the window's size times the device
    // pixel ratio, with every position and font taken to picture_scale().
    QSize picture_size() const;
    double picture_scale() const;
    // Draws the texts and the logo on `canvas` (the background already at the window's size; a
    // null one is cropped from the original now) and shows it.
    void draw_background(QImage canvas, const PictureRead& logo);
    void draw_header(QImage& picture, const PictureRead& logo) const;
    void draw_footer(QImage& picture) const;
    QFont footer_font() const;
    QString footer_text() const;

    QWidget* window_;
    std::shared_ptr<LauncherState> state_;
    std::filesystem::path resource_folder_;
    FontLocator fonts_;
    QImage bg_original_;
    std::optional<BackgroundRun<BackgroundArtwork>> read_ahead_;  // for the next load only
    QPointer<QLabel> bg_label_;                                   // the window's child: a rebuild deletes it
    QPixmap bg_tk_;
    QTimer* redraw_timer_;  // the pending debounced drawing
};

}  // namespace kestrune
