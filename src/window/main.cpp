// Entry point: no arguments; runs until the main window is destroyed, then ends the process at
// once so that no worker thread still running can touch what the window owned.
#include <iostream>

#include "foundation/catalogue.h"
#include "foundation/language.h"
#include "foundation/locations.h"
#include "foundation/start_up_folders.h"
#include "platform/app_identity.h"
#include "platform/font_configuration.h"
#include "platform/process_end.h"
#include "platform/shared_library.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "window/fatal_start_error.h"
#include "window/font_warm_up.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_application.h"

int main(int argc, char** argv) {
    kestrune::platform::restrict_library_search();
    kestrune::platform::load_font_configuration_async();
    kestrune::platform::set_windows_app_id();
    // Checked before anything costly starts; the box then needs only the application object.
    const std::string language = kestrune::detect_system_language();
    std::string fatal;
    try {
        kestrune::set_locations(kestrune::locations_from_environment());
        fatal = kestrune::start_up_folder_problem(kestrune::locations(), language);
    } catch (const std::exception&) {  // a folder is unknown
        fatal = kestrune::tr_lang(language, "startup_error_no_folders");
    }
    kestrune::LauncherApplication app(argc, argv);
    if (!fatal.empty())
        kestrune::platform::end_process_now(
            kestrune::show_fatal_start_error(kestrune::tr_lang(language, "launcher_title"), fatal));
    kestrune::warm_up_fonts_async();
    kestrune::register_push_button_defaults(app);
    kestrune::fit_ui_scale_to_screen();

    int status = 0;
    try {
        // Never destroyed: closing it ends the loop and the process at once, so worker threads
        // still running can always post to it safely until then.
        auto* window = new kestrune::KestruneLauncher();
        (void)window;
        status = app.exec();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        status = 1;
    }
    kestrune::platform::end_process_now(status);
}
