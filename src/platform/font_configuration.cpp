#include "platform/font_configuration.h"

#if defined(__linux__)
#include <fontconfig/fontconfig.h>

#include <thread>
#endif

namespace kestrune::platform {

void load_font_configuration_async() {
#if defined(__linux__)
    // A failure here is fontconfig's own to report again when Qt asks it: nothing to do here.
    std::thread([] { FcInit(); }).detach();
#endif
}

}  // namespace kestrune::platform
