/*
 * Picks the files that get a chunk index by their scanned size, and writes that index from a
 * single cut of the file.
 */
#include "release_chunk_index.h"

#include "platform/atomic_file.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"

namespace kestrune {

bool gets_chunk_index(const BuildFile& file) { return file.size >= chunked_file_threshold; }

FileDigests write_chunk_index(const std::filesystem::path& file, const std::filesystem::path& index_file) {
    std::error_code error;
    const std::uintmax_t listed_size = std::filesystem::file_size(file, error);  // a failure shows in the cut
    const ChunkParameters parameters = chunk_parameters_for_file(error ? 0 : listed_size);
    CutFile cut = cut_file(file, parameters, true);
    // The end of the last chunk: offset 900 and length 100 give 1000. It must be worked out before
    // the next line moves the chunks away.
    const std::uint64_t size = cut.chunks.empty() ? 0 : cut.chunks.back().offset + cut.chunks.back().length;
    const std::string bytes = encode_chunk_index({parameters, size, std::move(cut.chunks)});
    write_file_atomically(index_file, bytes);
    Sha256 index_digest;
    index_digest.update(bytes.data(), bytes.size());
    return {std::move(cut.sha256), index_digest.hex_digest()};
}

}  // namespace kestrune
