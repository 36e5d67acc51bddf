// The demo game's only window: says in which language and display mode the game was started,
// and takes that display mode itself.
#pragma once

#include <QWidget>

#include "demo_game/game_report.h"

namespace kestrune::demo {

class GameWindow : public QWidget {
public:
    explicit GameWindow(const GameReport& report);
    void show_in_display_mode(const QString& display_mode);
};

}  // namespace kestrune::demo
