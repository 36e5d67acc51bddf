// The lines the launcher writes to standard output, each named here and written nowhere else.
//
// Scripts may rely on the lines of the first group: their wording stays as it is (the packaging
// checks, tests/tools/packaging.test.sh and scripts/check-deb-clean-debian, look for
// background_missing's line). The second group is for people reading the output: its wording may
// change, with the tests that read it.
// Every line ends with a flush, so it is out before anything that follows can stop the process.
#pragma once

#include <string_view>

namespace kestrune::diagnostics {

// --- Lines scripts may rely on ---

// "Aucun fond launcher trouvé.": the resources hold no background picture.
void background_missing();
// "CARD LAUNCHER: <card>" and "IMAGE URL REÇUE: <address>": a news card is shown.
void news_card_shown(std::string_view card, std::string_view image_address);
// "MODE NORMAL - Exe lancé : <executable>" and "MODE NORMAL - lang=<language> | display=géré par le
// client": the game is being started.
void game_starting(std::string_view executable, std::string_view language);

// --- Lines for people ---

// The step of drawing the background that failed; the launcher goes on without it.
enum class BackgroundStep { load, resize, draw_elements, draw_header, draw_footer };
// "<what failed, in French> <error>", for example "Impossible de charger le fond du launcher : <error>".
void background_failed(BackgroundStep step, std::string_view error);
// "ERREUR IMAGE PROMO LAUNCHER: <error>" and "URL IMAGE PROMO LAUNCHER: <address>".
void promo_picture_failed(std::string_view error, std::string_view address);
// "ERREUR FADE PROMO LAUNCHER: <error>".
void promo_fade_failed(std::string_view error);
// "Erreur sync langue launcher -> jeu: <error>": the game profile could not take the language.
void profile_sync_failed(std::string_view error);
// "Fetching <path> whole: <reason>": a large file could not be updated from its chunks.
void fetching_whole_file(std::string_view path, std::string_view reason);
// "Launcher update ignored: <reason>": the release's launcher member cannot be read.
void launcher_update_ignored(std::string_view reason);
// "Launcher update to <version> failed: <error>": the launcher goes on as it is.
void launcher_update_failed(std::string_view version, std::string_view error);
// "Launcher update to <version>: started <installer>": the launcher ends next.
void launcher_update_started(std::string_view version, std::string_view installer);

}  // namespace kestrune::diagnostics
