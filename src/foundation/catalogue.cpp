/*
 * Holds the French and English texts of the launcher and turns a key into a finished message. A
 * lookup goes through tr_lang, which reduces the language to a catalogue code, picks the text from
 * the tables behind LANG, and hands it to fill_placeholders to put the caller's values in. The
 * tables are built on the first call to LANG and only read afterwards. Nothing here reports a
 * failed lookup or a malformed text: the fallbacks give French, then the key, or the text with its
 * braces still in it.
 */
#include "foundation/catalogue.h"

#include <optional>

#include "build_settings.h"
#include "foundation/language.h"

namespace kestrune {

namespace {

// Builds both tables in one go. The keys of the outer map, "fr" and "en", are the codes tr_lang
// looks up without checking for a miss, so they must stay in step with what clean_language
// returns.
std::map<std::string, Messages, std::less<>> build_catalogue() {
    // Used as it stands for the French address and with "/en" appended for the English one, so it
    // has to come without a trailing slash: a base ending in "/" would give "//en".
    const std::string site = build::SITE_BASE_URL;
    // French doubles as the fallback table: a key missing from English shows its French text,
    // while a key missing here shows as the bare key to French players. A new message therefore
    // belongs here first. The names in braces are a contract with the callers, who must pass an
    // argument under exactly that name.
    Messages fr = {
        {"launcher_title", "Kestrune Launcher"},
        {"official_launcher", "Launcher officiel"},
        {"ok", "OK"},
        {"close", "Fermer"},
        {"cancel", "Annuler"},
        {"error", "Erreur"},
        {"footer", "© Kestrune — un jeu de Tavlen Studio. Tous droits réservés."},
        {"website_url", site},
        {"discord_url", "https://discord.gg/kestrune-fr"},
        {"nav_home", "Accueil"},
        {"nav_website", "Site officiel"},
        {"nav_discord", "Discord"},
        {"nav_instagram", "Instagram"},
        {"nav_facebook", "Facebook"},
        {"install_window_title", "Installation de Kestrune"},
        {"choose_install_dir_title", "Choisir le dossier d'installation"},
        {"install_dir_desc", "Kestrune sera installé dans le dossier suivant :"},
        {"choose_other_dir", "Choisir un autre dossier"},
        {"continue", "Continuer"},
        {"checking", "Vérification..."},
        {"checking_files", "Vérification des fichiers..."},
        {"launcher_updating", "Mise à jour du lanceur..."},
        {"version", "Version : {version}"},
        {"not_installed", "L'application n'est pas installée."},
        {"install", "Installer"},
        {"update_available", "Mise à jour disponible : {version}"},
        {"update", "Mettre à jour"},
        {"up_to_date", "L'application est à jour : {version}"},
        {"play", "Jouer"},
        {"check_error", "Impossible de vérifier les mises à jour."},
        {"check_error_installed", "Impossible de vérifier les mises à jour. Version installée : {version}"},
        {"release_unsigned", "Cette version n'est pas signée par le studio."},
        {"release_signature_invalid", "La signature de cette version est invalide."},
        {"release_older", "Cette version est plus ancienne que celle déjà acceptée."},
        {"retry", "Réessayer"},
        {"invalid_file", "Fichier invalide : {file}"},
        {"download", "Téléchargement : {file}"},
        {"download_of", "{received} sur {total}"},
        {"time_left", "environ {time}"},
        {"time_seconds", "{seconds} s"},
        {"time_minutes", "{minutes} min"},
        {"time_hours", "{hours} h {minutes} min"},
        {"time_whole_hours", "{hours} h"},
        {"extracting", "Extraction..."},
        {"creating_shortcut", "Création du raccourci bureau..."},
        {"update_error", "Erreur pendant la mise à jour."},
        {"not_enough_space", "Espace insuffisant dans {folder} : {needed} nécessaires, {free} libres."},
        {"disk_full", "Le disque de {folder} est plein. Libérez de la place, puis cliquez sur Réessayer."},
        {"missing_file", "Fichier introuvable : {file}"},
        {"desktop_shortcut_name", "Kestrune.lnk"},
        {"shortcut_created_title", "Raccourci créé"},
        {"shortcut_created_message", "Le raccourci Kestrune a été créé sur le bureau."},
        {"shortcut_error", "Impossible de créer le raccourci bureau :\n\n{error}"},
        {"install_dir_changed", "Dossier d'installation modifié. Vérification nécessaire."},
        {"verify", "Vérifier"},
        {"move_install_title", "Déplacer l’installation"},
        {"move_install_message",
         "Une installation existe déjà dans l’ancien dossier.\n\nVoulez-vous déplacer les fichiers vers le nouveau "
         "dossier ?"},
        {"move", "Déplacer"},
        {"do_not_move", "Ne pas déplacer"},
        {"uninstall_title", "Désinstaller Kestrune"},
        {"uninstall_message",
         "Voulez-vous vraiment désinstaller Kestrune ?\n\nLes fichiers du jeu seront supprimés, mais le launcher "
         "restera disponible."},
        {"uninstall", "Désinstaller"},
        {"uninstall_done_title", "Désinstallation terminée"},
        {"uninstall_done_message", "Kestrune a été désinstallé correctement."},
        {"uninstall_error", "Impossible de désinstaller Kestrune :\n\n{error}"},
        {"news_loading", "Chargement des actualités..."},
        {"news_default_text", "Les dernières nouveautés de Kestrune arrivent."},
        {"read_article", "Lire l'article"},
        {"see", "Voir"},
        {"news_default_title", "Bienvenue sur Kestrune"},
        {"news_default_body", "Découvrez les nouveautés, événements et fonctionnalités du jeu."},
        {"game_dir_error", "Impossible de créer le dossier du jeu {folder} : {error}"},
        {"startup_error", "Kestrune Launcher ne peut pas démarrer : le dossier {folder} est inutilisable ({error})."},
        {"startup_error_no_folders",
         "Kestrune Launcher ne peut pas démarrer : les dossiers de données de l'utilisateur sont inconnus "
         "(APPDATA et LOCALAPPDATA doivent être définis)."},
    };
    // Each text must use the same placeholder names as its French counterpart, because a caller
    // passes one set of arguments whatever the language. A name that differs in one table would
    // leave that language's whole message unfilled.
    Messages en = {
        {"launcher_title", "Kestrune Launcher"},
        {"official_launcher", "Official launcher"},
        {"ok", "OK"},
        {"close", "Close"},
        {"cancel", "Cancel"},
        {"error", "Error"},
        {"footer", "© Kestrune — a game by Tavlen Studio. All rights reserved."},
        {"website_url", site + "/en"},
        {"discord_url", "https://discord.gg/kestrune-en"},
        {"nav_home", "Home"},
        {"nav_website", "Official website"},
        {"nav_discord", "Discord"},
        {"nav_instagram", "Instagram"},
        {"nav_facebook", "Facebook"},
        {"install_window_title", "Kestrune installation"},
        {"choose_install_dir_title", "Choose installation folder"},
        {"install_dir_desc", "Kestrune will be installed in the following folder:"},
        {"choose_other_dir", "Choose another folder"},
        {"continue", "Continue"},
        {"checking", "Checking..."},
        {"checking_files", "Checking files..."},
        {"launcher_updating", "Updating the launcher..."},
        {"version", "Version: {version}"},
        {"not_installed", "The application is not installed."},
        {"install", "Install"},
        {"update_available", "Update available: {version}"},
        {"update", "Update"},
        {"up_to_date", "The application is up to date: {version}"},
        {"play", "Play"},
        {"check_error", "Unable to check for updates."},
        {"check_error_installed", "Unable to check for updates. Installed version: {version}"},
        {"release_unsigned", "This release is not signed by the studio."},
        {"release_signature_invalid", "The signature of this release is invalid."},
        {"release_older", "This release is older than the one already accepted."},
        {"retry", "Retry"},
        {"invalid_file", "Invalid file: {file}"},
        {"download", "Downloading: {file}"},
        {"download_of", "{received} of {total}"},
        {"time_left", "about {time}"},
        {"time_seconds", "{seconds} s"},
        {"time_minutes", "{minutes} min"},
        {"time_hours", "{hours} h {minutes} min"},
        {"time_whole_hours", "{hours} h"},
        {"extracting", "Extracting..."},
        {"creating_shortcut", "Creating desktop shortcut..."},
        {"update_error", "Error during update."},
        {"not_enough_space", "Not enough space in {folder}: {needed} needed, {free} free."},
        {"disk_full", "The disk of {folder} is full. Free some space, then click Retry."},
        {"missing_file", "File not found: {file}"},
        {"desktop_shortcut_name", "Kestrune.lnk"},
        {"shortcut_created_title", "Shortcut created"},
        {"shortcut_created_message", "The Kestrune shortcut has been created on the desktop."},
        {"shortcut_error", "Unable to create the desktop shortcut:\n\n{error}"},
        {"install_dir_changed", "Installation folder changed. Verification required."},
        {"verify", "Verify"},
        {"move_install_title", "Move installation"},
        {"move_install_message",
         "An installation already exists in the old folder.\n\nDo you want to move the files to the new folder?"},
        {"move", "Move"},
        {"do_not_move", "Do not move"},
        {"uninstall_title", "Uninstall Kestrune"},
        {"uninstall_message",
         "Do you really want to uninstall Kestrune?\n\nThe game files will be removed, but the launcher will remain "
         "available."},
        {"uninstall", "Uninstall"},
        {"uninstall_done_title", "Uninstall complete"},
        {"uninstall_done_message", "Kestrune has been uninstalled successfully."},
        {"uninstall_error", "Unable to uninstall Kestrune:\n\n{error}"},
        {"news_loading", "Loading news..."},
        {"news_default_text", "The latest Kestrune news is coming."},
        {"read_article", "Read article"},
        {"see", "View"},
        {"news_default_title", "Welcome to Kestrune"},
        {"news_default_body", "Discover the latest news, events and game features."},
        {"game_dir_error", "Unable to create the game folder {folder}: {error}"},
        {"startup_error", "Kestrune Launcher cannot start: the folder {folder} cannot be used ({error})."},
        {"startup_error_no_folders",
         "Kestrune Launcher cannot start: the user's application data folders are unknown (APPDATA and "
         "LOCALAPPDATA must be set)."},
    };
    // The moves spare a copy into the temporary pairs only; the map still copies from the
    // initializer list, whose elements are const. That cost is paid once, as LANG keeps the
    // result.
    return {{"fr", std::move(fr)}, {"en", std::move(en)}};
}

// Plain ASCII ranges, so the answer does not depend on the locale, and a byte of an accented UTF-8
// letter is refused.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Python-style "{name}" formatting restricted to named fields; "{{" and "}}" stand for braces.
std::optional<std::string> try_fill(const std::string& text, const TrArgs& args) {
    // Built apart from the input, so that a failure half-way can drop it and leave the caller the
    // untouched text. The scan goes byte by byte, which suits UTF-8: no byte of a multi-byte
    // character equals a brace.
    std::string out;
    // Only a first estimate: the string still grows when the values are longer than their
    // placeholders.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                out.push_back('}');
                // Skips the second brace of the pair, which would otherwise be read as a lone one
                // and refuse the text.
                ++i;
                continue;
            }
            // A closing brace that neither ends a placeholder nor belongs to a pair makes the
            // whole text malformed.
            return std::nullopt;
        }
        if (c != '{') {
            out.push_back(c);
            continue;
        }
        // Tested before looking for a name, so doubled braces win: "{{file}}" gives the literal
        // "{file}", and "{{{file}}}" with file = "a.zip" gives "{a.zip}".
        if (i + 1 < text.size() && text[i + 1] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        // The first closing brace ends the name. In "{a{b}" the name is thus "a{b", which the
        // character check below refuses.
        const auto close = text.find('}', i + 1);
        if (close == std::string::npos) return std::nullopt;
        const std::string_view name(text.data() + i + 1, close - i - 1);
        // Empty and numbered fields such as "{}" or "{0}" are refused, since arguments are known
        // by name only.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return std::nullopt;
        for (char n : name)
            if (!is_name_char(n)) return std::nullopt;
        const auto found = args.find(name);
        // One missing argument fails the whole text rather than leaving a gap in the sentence.
        // Arguments the text does not mention are ignored.
        if (found == args.end()) return std::nullopt;
        // The value goes straight to the output and is not scanned again, so a file name or error
        // text containing braces appears as it is.
        out += found->second;
        // Lands on the closing brace, and the loop's increment then moves past it. In "{received}
        // of {total}", i goes from 0 to 9 and the scan resumes at the space.
        i = close;
    }
    return out;
}

}  // namespace

// The local static is initialised once even when several threads make the first call together, and
// the returned reference stays valid until the program's statics are destroyed.
const std::map<std::string, Messages, std::less<>>& LANG() {
    static const auto catalogue = build_catalogue();
    return catalogue;
}

// All or nothing: either every placeholder is filled or the text comes back as it was. "{received}
// of {total}" given only received stays exactly that.
std::string fill_placeholders(const std::string& text, const TrArgs& args) {
    // Without arguments the text is not parsed at all, so doubled braces stay doubled here,
    // whereas a successful fill reduces them to single ones.
    if (args.empty()) return text;
    return try_fill(text, args).value_or(text);
}

// Gives a new string that the caller owns, independent of the catalogue.
std::string tr_lang(std::string_view language, std::string_view key, const TrArgs& args) {
    const std::string code = clean_language(language);
    const auto& catalogue = LANG();
    // Dereferenced without a test against end(), which relies on clean_language returning only
    // codes the catalogue holds. A third language must be added to both.
    const Messages& chosen = catalogue.find(code)->second;
    const Messages& french = catalogue.find("fr")->second;
    std::string text;
    if (auto found = chosen.find(key); found != chosen.end())
        text = found->second;
    else if (auto fallback = french.find(key); fallback != french.end())
        text = fallback->second;
    else
        text = std::string(key);
    // Also runs on a key used as its own text; a key without braces passes through unchanged.
    return fill_placeholders(text, args);
}

}  // namespace kestrune
