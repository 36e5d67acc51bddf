/*
 * Gathers what a started game can see of its launch into a GameReport and turns that into lines of
 * text. Reading keeps the raw values and leaves a missing one empty; defaults such as French or
 * windowed are applied only in language() and lines(). Code that uses a field directly, as the
 * demo's main does with the profile's display mode, must therefore cope with an empty string.
 */
#include "demo_game/game_report.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

namespace kestrune::demo {

namespace {
QString shown(const QString& value) { return value.isEmpty() ? QStringLiteral("(none)") : value; }

// Trimming drops the line break at the end of the file, which would otherwise split the report's
// line.
QString read_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
}  // namespace

// An empty variable counts as unset, so an empty KESTRUNE_LANGUAGE with "en" in the profile gives
// "en".
QString GameReport::language() const {
    if (!environment_language.isEmpty()) return environment_language;
    if (!profile_language.isEmpty()) return profile_language;
    return QStringLiteral("fr");
}

QStringList GameReport::lines() const {
    return {
        QStringLiteral("Language: %1").arg(language()),
        QStringLiteral("  KESTRUNE_LANGUAGE: %1").arg(shown(environment_language)),
        QStringLiteral("  profile language: %1").arg(shown(profile_language)),
        QStringLiteral("Display mode: %1")
            .arg(profile_display_mode.isEmpty() ? QStringLiteral("windowed (default)") : profile_display_mode),
        QStringLiteral("  KESTRUNE_DISPLAY_MODE: %1").arg(shown(environment_display_mode)),
        QStringLiteral("Release: %1").arg(shown(release)),
        QStringLiteral("Profile: %1").arg(profile_file),
        QStringLiteral("Started in: %1").arg(working_folder),
    };
}

GameReport read_game_report(const QString& executable_folder) {
    const auto environment = QProcessEnvironment::systemEnvironment();
    GameReport report;
    report.environment_language = environment.value("KESTRUNE_LANGUAGE");
    report.environment_display_mode = environment.value("KESTRUNE_DISPLAY_MODE");

    QString profile_root = environment.value("APPDATA");
    if (profile_root.isEmpty()) profile_root = QDir::homePath();
    report.profile_file = QDir(profile_root).filePath("Kestrune/profile.json");
    QFile profile(report.profile_file);
    if (profile.open(QIODevice::ReadOnly)) {
        // Needs no error check: malformed JSON gives an empty object, and a missing or non-string
        // value becomes an empty string.
        const QJsonObject object = QJsonDocument::fromJson(profile.readAll()).object();
        report.profile_language = object.value("language").toString();
        report.profile_display_mode = object.value("display_mode").toString();
    }

    report.release = read_text(QDir(executable_folder).filePath("release.txt"));
    report.working_folder = QDir::currentPath();
    return report;
}

}  // namespace kestrune::demo
