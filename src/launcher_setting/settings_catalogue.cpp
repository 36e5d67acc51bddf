/*
 * Holds the settings page's texts in one table built on first use, and answers lookups against it.
 * A launcher language is first narrowed to one the table has, then texts are fetched by language
 * and key, with French as the second source. Both lookups read the same constant table and keep no
 * other state, so they can be called in any order.
 */
#include "launcher_setting/settings_catalogue.h"

namespace kestrune {

// The table is a function-local static: the first call builds it, later calls return the same
// object, and C++ makes that first build safe when threads race for it. The std::less<> comparator
// lets find and count take a string_view without making a std::string first.
const std::map<std::string, Messages, std::less<>>& SETTINGS_LANG() {
    // A key added only under "fr" still shows in English, as French text; one added only under
    // "en" shows a French user the bare key, since nothing falls back to English.
    static const std::map<std::string, Messages, std::less<>> catalogue = {
        {"fr",
         {
             {"settings_title", "Paramètres du launcher"},
             {"settings_desc", "Gérez l’installation, les raccourcis, la langue et la suppression de Kestrune."},
             {"language_section", "Langue"},
             {"language_desc", "Choisissez la langue utilisée par le launcher."},
             {"language_label", "Langue du launcher"},
             {"shortcut_section", "Raccourci bureau"},
             {"shortcut_desc", "Ajoute automatiquement un raccourci après une installation ou une mise à jour."},
             {"shortcut_checkbox", "Créer un raccourci après installation / mise à jour"},
             {"create_shortcut", "Créer le raccourci bureau"},
             {"install_section", "Dossier d’installation"},
             {"install_desc", "Choisissez où les fichiers du jeu seront installés sur votre ordinateur."},
             {"choose_other_dir", "Choisir un autre dossier"},
             {"uninstall_section", "Désinstallation"},
             {"uninstall_desc", "Supprimer les fichiers installés du jeu et le raccourci du bureau."},
             {"uninstall_warning",
              "Cette action supprime les fichiers installés du jeu. Le launcher restera disponible."},
             {"uninstall_button", "Désinstaller Kestrune"},
             {"download_section", "Téléchargements"},
             {"download_desc",
              "Limitez la vitesse des téléchargements du launcher pour laisser de la place aux autres usages de "
              "votre connexion."},
             {"download_label", "Vitesse maximale"},
             {"download_no_limit", "Sans limite"},
             {"choose_install_dir_dialog", "Choisir le dossier d'installation de Kestrune"},
             {"confirm_folder_title", "Confirmer le dossier"},
             {"confirm_install_dir", "Confirmer le dossier d’installation"},
             {"install_here", "Kestrune sera installé ici :"},
             {"cancel", "Annuler"},
             {"confirm", "Confirmer"},
         }},
        {"en",
         {
             {"settings_title", "Launcher settings"},
             {"settings_desc", "Manage installation, shortcuts, language and Kestrune removal."},
             {"language_section", "Language"},
             {"language_desc", "Choose the language used by the launcher."},
             {"language_label", "Launcher language"},
             {"shortcut_section", "Desktop shortcut"},
             {"shortcut_desc", "Automatically adds a shortcut after installation or update."},
             {"shortcut_checkbox", "Create a shortcut after installation / update"},
             {"create_shortcut", "Create desktop shortcut"},
             {"install_section", "Installation folder"},
             {"install_desc", "Choose where the game files will be installed on your computer."},
             {"choose_other_dir", "Choose another folder"},
             {"uninstall_section", "Uninstall"},
             {"uninstall_desc", "Remove the installed game files and the desktop shortcut."},
             {"uninstall_warning", "This action removes the installed game files. The launcher will remain available."},
             {"uninstall_button", "Uninstall Kestrune"},
             {"download_section", "Downloads"},
             {"download_desc",
              "Limit how fast the launcher downloads, to leave room for everything else on your connection."},
             {"download_label", "Maximum speed"},
             {"download_no_limit", "No limit"},
             {"choose_install_dir_dialog", "Choose the Kestrune installation folder"},
             {"confirm_folder_title", "Confirm folder"},
             {"confirm_install_dir", "Confirm installation folder"},
             {"install_here", "Kestrune will be installed here:"},
             {"cancel", "Cancel"},
             {"confirm", "Confirm"},
         }},
    };
    return catalogue;
}

std::string settings_language(std::string_view current_language) {
    if (current_language.empty()) return "fr";
    // The match is exact and case-sensitive, so "en" stays "en" while "EN" or "en-US" gives "fr".
    // The result is a copy and does not depend on the caller's view staying alive.
    return SETTINGS_LANG().count(current_language) ? std::string(current_language) : "fr";
}

std::string settings_tr(std::string_view language, std::string_view key, const TrArgs& args) {
    const auto& catalogue = SETTINGS_LANG();
    // Starts as the key, so this is what remains when neither pass finds a text.
    std::string text(key);
    // For "de" and "cancel", the first pass finds no table and the second gives "Annuler". When
    // the language is already "fr", a missing key is merely looked up twice.
    for (std::string_view code : {language, std::string_view("fr")}) {
        const auto messages = catalogue.find(code);
        if (messages == catalogue.end()) continue;
        const auto found = messages->second.find(key);
        if (found == messages->second.end()) continue;
        text = found->second;
        // Without this stop, the French pass would overwrite a text already found in English.
        break;
    }
    // With no arguments the text skips fill_placeholders, so any placeholder in it comes back as
    // written.
    return args.empty() ? text : fill_placeholders(text, args);
}

}  // namespace kestrune
