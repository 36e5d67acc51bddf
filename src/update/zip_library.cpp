/*
 * Fills a table of function pointers from the libzip shared library at run time and shares that
 * one table with its callers.
 */
#include "update/zip_library.h"

#include "platform/shared_library.h"

namespace kestrune {

namespace {

ZipLibrary load_zip_library() {
    const platform::SharedLibrary zip(KESTRUNE_ZIP_LIBRARY_FILE);
    // The values are matched to ZipLibrary's fields by position, so this list must keep the order
    // of the struct.
    return {
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, open),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, discard),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, get_num_entries),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, get_name),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, stat_index),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, compression_method_supported),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, fopen_index),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, fread),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, fclose),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, strerror),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, file_strerror),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, error_init_with_code),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, error_strerror),
        KESTRUNE_LIBRARY_FUNCTION(zip, zip_, error_fini),
    };
}

}  // namespace

// The loader is passed as a template argument, not called here, so loaded_once decides when it
// runs.
const ZipLibrary& zip_library() { return platform::loaded_once<load_zip_library>(); }

}  // namespace kestrune
