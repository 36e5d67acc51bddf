#include "transfer/curl_library.h"

#include "platform/shared_library.h"

namespace kestrune {

namespace {

CurlLibrary load_curl_library() {
    const platform::SharedLibrary curl(KESTRUNE_CURL_LIBRARY_FILE);
    return {
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, global_init),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_init),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_cleanup),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_reset),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_setopt),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_getinfo),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_strerror),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_escape),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_pause),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, free),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, slist_append),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, slist_free_all),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_init),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_cleanup),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_add_handle),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_remove_handle),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_perform),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_poll),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_info_read),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_wakeup),
        KESTRUNE_LIBRARY_FUNCTION(curl, curl_, multi_strerror),
    };
}

}  // namespace

const CurlLibrary& curl_library() { return platform::loaded_once<load_curl_library>(); }

}  // namespace kestrune
