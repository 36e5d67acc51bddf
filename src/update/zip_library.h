// libzip's functions for reading archives, taken from the library when the first archive is opened
// rather than by the dynamic loader at start-up (see curl_library.h for why).
#pragma once

#include <zip.h>

namespace kestrune {

struct ZipLibrary {
    decltype(&::zip_open) open;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_compression_method_supported) compression_method_supported;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_file_strerror) file_strerror;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_error_fini) error_fini;
};

// The table, loaded at the first call; throws as curl_library() does.
const ZipLibrary& zip_library();

}  // namespace kestrune
