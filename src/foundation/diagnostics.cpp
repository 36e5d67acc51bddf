/*
 * Turns each reported event into one finished string and hands it to write, the only function here
 * that touches std::cout. A two-line report is joined with "\n" first, so both lines go out under
 * a single flush. No state is kept between calls, and the views passed in are copied into the
 * string, so they need to stay valid only for the call.
 */
#include "foundation/diagnostics.h"

#include <iostream>
#include <string>

namespace kestrune::diagnostics {

namespace {

// One or more lines, then a flush.
void write(const std::string& lines) { std::cout << lines << std::endl; }

// "<text>", followed by " <error>" when there is an error text.
std::string with_error(std::string_view text, std::string_view error) {
    // Appends to the copy in place: "x :" with "denied" gives "x : denied", while an empty error
    // leaves "x :" with no trailing blank.
    std::string line(text);
    if (!error.empty()) (line += ' ') += error;
    return line;
}

// In the order of BackgroundStep.
constexpr std::string_view kBackgroundStepText[] = {
    "Impossible de charger le fond du launcher :",       "Erreur redimensionnement fond launcher :",
    "Impossible de dessiner les éléments sur le fond :", "Impossible de dessiner le header sur le fond :",
    "Impossible de dessiner le footer sur le fond :",
};

}  // namespace

void background_missing() { write("Aucun fond launcher trouvé."); }

void news_card_shown(std::string_view card, std::string_view image_address) {
    write("CARD LAUNCHER: " + std::string(card) + "\nIMAGE URL REÇUE: " + std::string(image_address));
}

void game_starting(std::string_view executable, std::string_view language) {
    write("MODE NORMAL - Exe lancé : " + std::string(executable) + "\nMODE NORMAL - lang=" + std::string(language) +
          " | display=géré par le client");
}

void background_failed(BackgroundStep step, std::string_view error) {
    // The enumerator's value is the table index: draw_elements is 2 and picks the third text. The
    // index is not checked, so a step added to or moved in BackgroundStep needs the same change in
    // kBackgroundStepText.
    write(with_error(kBackgroundStepText[static_cast<int>(step)], error));
}

void promo_picture_failed(std::string_view error, std::string_view address) {
    write("ERREUR IMAGE PROMO LAUNCHER: " + std::string(error) + "\nURL IMAGE PROMO LAUNCHER: " + std::string(address));
}

void promo_fade_failed(std::string_view error) { write("ERREUR FADE PROMO LAUNCHER: " + std::string(error)); }

void profile_sync_failed(std::string_view error) { write("Erreur sync langue launcher -> jeu: " + std::string(error)); }

void fetching_whole_file(std::string_view path, std::string_view reason) {
    write("Fetching " + std::string(path) + " whole: " + std::string(reason));
}

void launcher_update_ignored(std::string_view reason) { write("Launcher update ignored: " + std::string(reason)); }

void launcher_update_failed(std::string_view version, std::string_view error) {
    write("Launcher update to " + std::string(version) + " failed: " + std::string(error));
}

void launcher_update_started(std::string_view version, std::string_view installer) {
    write("Launcher update to " + std::string(version) + ": started " + std::string(installer));
}

}  // namespace kestrune::diagnostics
