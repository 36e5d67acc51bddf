// Downloading one file that goes on where an earlier try stopped: the archive of a release, whose
// partial "<destination>.download" survives a closed launcher, a killed one, a dropped connection.
#pragma once

#include <filesystem>
#include <string>

#include "transfer/download.h"
#include "transfer/http_client.h"

namespace kestrune {

// Downloads `url` to `destination` as download_file does, hashing the body as it streams. When the
// body must have digest `sha256` (not empty), what an earlier try left in the temporary file is
// kept if its record (resume_record.h) names the same address and digest, and only the rest is
// asked for (Range, If-Range); the answer's validator is recorded for the next try. A dropped
// connection goes on by itself (options.drop_retries). A resumed file whose digest does not match
// is fetched whole once more. Returns whether the file now at `destination` has digest `sha256`
// (true without one); a mismatching file is moved into place all the same, as download_file would.
// `progress` counts each try's bytes from 0, against the whole body's length; `kept` is told of
// the bytes an earlier run left, once, before the first new one. Throws as download_file does.
bool download_resumable(const std::string& url, const std::filesystem::path& destination, const std::string& sha256,
                        const HttpOptions& options = download_http_options(), const DownloadProgress& progress = {},
                        const KeptBytes& kept = {});

}  // namespace kestrune
