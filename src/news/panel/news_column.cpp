#include "news/panel/news_column.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

#include "update/launcher_state.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "widgets/widget_look.h"

namespace kestrune {

namespace {

constexpr int kCardMargin = 24;  // around the card inside the right panel
constexpr int kBorder = 1;

// One area of the card: its height (the last area takes what is left, up to this), its left
// and right margin, and the gaps above and below it.
struct Area {
    int height, side, above, below;
};
constexpr Area kImageArea{420, 14, 14, 10};
constexpr Area kTitleArea{70, 22, 0, 8};
constexpr Area kTextArea{90, 22, 0, 14};
constexpr Area kButtonArea{60, 22, 0, 18};

class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* widget, std::function<void()> call) : QObject(widget), call_(std::move(call)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) call_();
        return false;
    }

private:
    std::function<void()> call_;
};

// Card texts come from the web: shown as plain text, never as markup.
QLabel* text_label(QWidget* container, const std::string& text, const QFont& font, const char* colour) {
    auto* label = styled_label(container, text, font, colour, "#182447", Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

void lay_out(const NewsWidgets& w, QSize panel) {
    if (!w.promo_card) return;
    const int margin = scaled(kCardMargin);
    const QRect card(margin, margin, std::max(0, panel.width() - 2 * margin), std::max(0, panel.height() - 2 * margin));
    w.promo_card->setGeometry(card);
    const int inner_width = card.width() - 2 * kBorder;
    const int inner_bottom = card.height() - kBorder;
    int y = kBorder;
    auto place = [&](QWidget* area, const Area& a, int height) {
        y += scaled(a.above);
        const int side = scaled(a.side);
        area->setGeometry(kBorder + side, y, std::max(0, inner_width - 2 * side), std::max(0, height));
        y += height + scaled(a.below);
    };
    place(w.image_container, kImageArea, scaled(kImageArea.height));
    place(w.title_container, kTitleArea, scaled(kTitleArea.height));
    place(w.text_container, kTextArea, scaled(kTextArea.height));
    // The upper areas keep their heights; the button row gets what is left of the card.
    place(w.button_container, kButtonArea,
          std::min(scaled(kButtonArea.height), inner_bottom - scaled(kButtonArea.below) - y));
    // Placed here rather than by layouts, which wait until the widgets are shown: the picture's
    // target size is read from the image label, also while the window is hidden.
    for (QWidget* label : {static_cast<QWidget*>(w.promo_image_label), static_cast<QWidget*>(w.promo_title_label),
                           static_cast<QWidget*>(w.promo_text_label)}) {
        label->setGeometry(label->parentWidget()->rect());
    }
}

}  // namespace

void on_resize(QWidget* widget, std::function<void()> call) { new ResizeWatcher(widget, std::move(call)); }

NewsWidgets build_news_widgets(QFrame* right_card, const LauncherState& state) {
    NewsWidgets w;
    w.promo_card = new QFrame(right_card);
    w.promo_card->setObjectName("promo_card");
    // Selector by name, so that the border does not cascade to the labels (they are frames too).
    w.promo_card->setStyleSheet("QFrame#promo_card { background-color: #182447; border: 1px solid #2a3e72; }");

    w.image_container = new QWidget(w.promo_card);
    w.promo_image_label = new QLabel(w.image_container);
    w.promo_image_label->setStyleSheet("background-color: #182447; border: none;");
    w.promo_image_label->setAlignment(Qt::AlignCenter);

    w.title_container = new QWidget(w.promo_card);
    w.promo_title_label = text_label(w.title_container, state.tr("news_loading"), arial_font(22, true), "#00d4ff");

    w.text_container = new QWidget(w.promo_card);
    w.promo_text_label = text_label(w.text_container, state.tr("news_default_text"), arial_font(11, false), "white");

    w.button_container = new QWidget(w.promo_card);
    auto* row = new QHBoxLayout(w.button_container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    w.news_dots_label = new QLabel(w.button_container);
    w.news_dots_label->setTextFormat(Qt::PlainText);
    w.news_dots_label->setFont(arial_font(12, true));
    w.news_dots_label->setStyleSheet("color: #7f8db3; background-color: #182447; border: none;");
    // 10 px free above the dots, centred in the rest; a long row of dots is cut, not widened.
    w.news_dots_label->setContentsMargins(0, scaled(10), 0, 0);
    w.news_dots_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    w.news_dots_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    row->addWidget(w.news_dots_label, 1);
    w.promo_button = new QPushButton(QString::fromStdString(state.tr("read_article")), w.button_container);
    w.promo_button->setFont(arial_font(10, true));
    w.promo_button->setCursor(Qt::PointingHandCursor);
    apply_button_look(w.promo_button, ButtonLook{.background = "#00a8ff", .foreground = "white"},
                      QString("padding: %1 %2;").arg(scaled_px(10), scaled_px(18)));
    row->addWidget(w.promo_button, 0, Qt::AlignRight | Qt::AlignVCenter);

    lay_out(w, right_card->size());
    on_resize(right_card, [w, right_card] { lay_out(w, right_card->size()); });
    return w;
}

}  // namespace kestrune
