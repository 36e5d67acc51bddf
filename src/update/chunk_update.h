// Updating one large file from the chunks it shares with the release's version: the old copy at
// the target and an interrupted download beside it are kept where their chunks match the published
// chunk index, and only the other chunks are fetched, as HTTP ranges.
#pragma once

#include <cstddef>
#include <functional>

#include "transfer/parallel_downloads.h"
#include "update/release_entries.h"

namespace kestrune {

// Whether the chunk path applies: the entry has an index, and an old copy or an interrupted
// download lies at its place.
bool can_update_from_chunks(const ReleaseEntry& entry);

// Assembles the release's file in "<target>.download" from the local chunks and the fetched ones,
// checks the whole file's digest and moves it over the target. `next_range_id` gives ids for the
// range requests, unique across all users of `transfers`. A site that answers the first range with
// the whole file (200) has that body kept as the whole download `download_id` of `transfers`,
// then WholeBodyKept is thrown: the caller waits for that download rather than asking again, so
// the site costs the file once. Throws with a readable reason when this
// path cannot give the file (no index, an index that differs from its digest, cannot be read or
// names chunk sizes outside the window chunk_index.h takes, a server that ignores ranges or answers
// other bytes, a range slower than the transfers' speed floor, an assembled file that does not
// match); the ranges still asked are cancelled before it throws, the target is untouched, and
// "<target>.download" may hold what was assembled, which the next attempt keeps where it matches.
//
// Memory: the index (its bytes fetched as any body, so at most max_body_bytes, then a record per
// chunk, at most most_index_chunks of them, whose sizes it may only choose within chunk_index.h's
// window), a record per chunk it lacks locally, and at most chunk_read_ahead_bytes of ranges
// (chunk_ranges.h); nothing that grows with the old file's size.
// `pieces`, when set, is told of the bytes of every range and of the whole body kept, the ranges
// counted against all the ranges' length. `options`: the index's request (a dropped one is fetched
// again whole, options.drop_retries).
void update_from_chunks(const ReleaseEntry& entry, ParallelDownloads& transfers,
                        const std::function<std::size_t()>& next_range_id, std::size_t download_id,
                        const BodyPieces& pieces = {}, const HttpOptions& options = download_http_options());

}  // namespace kestrune
