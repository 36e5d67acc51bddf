// What the demo game received from the launcher: the language and display mode from its
// environment and its profile, the release it belongs to and the folder it was started in.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrune::demo {

struct GameReport {
    QString environment_language;      // KESTRUNE_LANGUAGE, empty when not set
    QString environment_display_mode;  // KESTRUNE_DISPLAY_MODE, which the launcher must not pass on
    QString profile_file;
    QString profile_language;      // empty when the profile has none
    QString profile_display_mode;  // empty when the profile has none
    QString release;               // release.txt beside the executable, empty when absent
    QString working_folder;

    // The language the game plays in: the environment first, then the profile, then French.
    QString language() const;
    QStringList lines() const;  // what the window shows and standard output repeats
};

// Reads the environment, the profile ($APPDATA/Kestrune/profile.json, else $HOME/Kestrune/profile.json)
// and release.txt in `executable_folder`. Never fails: what cannot be read stays empty.
GameReport read_game_report(const QString& executable_folder);

}  // namespace kestrune::demo
