// The news panel's widgets: the card frame inside the right panel with its image, title, text
// and button areas, placed at fixed heights from the top.
#pragma once

#include <functional>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace kestrune {

class LauncherState;

struct NewsWidgets {
    QPointer<QFrame> promo_card;
    QPointer<QWidget> image_container;
    QPointer<QLabel> promo_image_label;
    QPointer<QWidget> title_container;
    QPointer<QLabel> promo_title_label;
    QPointer<QWidget> text_container;
    QPointer<QLabel> promo_text_label;
    QPointer<QWidget> button_container;
    QPointer<QLabel> news_dots_label;
    QPointer<QPushButton> promo_button;
};

// Builds the panel inside `right_card` with its initial texts (news_loading, news_default_text,
// read_article, no dots) and keeps it laid out when `right_card` changes size.
NewsWidgets build_news_widgets(QFrame* right_card, const LauncherState& state);

// Runs `call` after every size change of `widget`, for as long as the widget lives.
void on_resize(QWidget* widget, std::function<void()> call);

}  // namespace kestrune
