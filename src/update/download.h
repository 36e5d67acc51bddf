// Downloading one file safely: streamed into "<destination>.download", moved over the destination
// only once the whole body has arrived.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "update/http_client.h"

namespace kestrune {

inline HttpOptions download_http_options() { return {std::chrono::milliseconds(30000), std::chrono::milliseconds(30000)}; }

// Creates the destination's parent folders. Throws HttpError or std::runtime_error (file system)
// with a readable message; the destination keeps its previous content on any failure.
void download_file(const std::string& url, const std::filesystem::path& destination,
                   const HttpOptions& options = download_http_options());

}  // namespace kestrune
