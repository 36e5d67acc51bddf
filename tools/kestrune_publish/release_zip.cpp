#include "release_zip.h"

#include <zip.h>

#include <stdexcept>
#include <string>

#include "platform/paths.h"

namespace kestrune {

namespace fs = std::filesystem;

// libzip takes file names as UTF-8 (also on Windows), opens each member's file only while copying
// it at zip_close, and switches to ZIP64 by itself where sizes or the member count need it.
void write_release_zip(const std::vector<BuildFile>& files, const fs::path& archive) {
    const std::string archive_name = path_to_utf8(archive);
    int open_error = 0;
    zip_t* zip = zip_open(archive_name.c_str(), ZIP_CREATE | ZIP_EXCL, &open_error);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, open_error);
        const std::string message = "Cannot create the archive " + archive_name + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(message);
    }
    auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(zip);
        zip_discard(zip);
        std::error_code ignored;
        fs::remove(archive, ignored);
        throw std::runtime_error(message);
    };

    for (const BuildFile& file : files) {
        const std::string source = path_to_utf8(file.source);
        zip_source_t* data = zip_source_file(zip, source.c_str(), 0, -1);
        if (!data) fail("Cannot read " + source);
        const zip_int64_t index = zip_file_add(zip, file.path.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            fail("Cannot add " + file.path + " to the archive");
        }
        if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
            fail("Cannot compress " + file.path);
    }
    // zip_close copies every member and writes the archive under a temporary name, renamed at the end.
    if (zip_close(zip) != 0) fail("Cannot write the archive " + archive_name);
}

}  // namespace kestrune
