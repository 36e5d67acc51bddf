// Entry point: no arguments; runs until the main window is destroyed, then ends the process at
// once so that no worker thread still running can touch what the window owned.
#include <iostream>

#include "foundation/locations.h"
#include "platform/app_identity.h"
#include "platform/font_configuration.h"
#include "platform/process_end.h"
#include "platform/shared_library.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "window/font_warm_up.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_application.h"

int main(int argc, char** argv) {
    kestrune::platform::restrict_library_search();
    kestrune::platform::load_font_configuration_async();
    kestrune::platform::set_windows_app_id();
    try {
        kestrune::set_locations(kestrune::locations_from_environment());
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    kestrune::LauncherApplication app(argc, argv);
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
