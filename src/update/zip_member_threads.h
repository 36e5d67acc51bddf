// Working through the members of one ZIP archive on several threads, each with its own reader
// (a libzip handle is never shared between threads), and failing as one thread would: with the
// error of the first failing member in the archive's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "update/zip_reader.h"

namespace kestrune {

struct MemberFailure {
    std::uint64_t index;  // in the archive's order
    std::exception_ptr error;
};

// How many threads work through `work_count` of the `member_count` members of one archive: the
// cores this process may run on, at most 16, and no more than the memory budget allows, since each
// thread's reader keeps its own copy of the central directory.
unsigned member_thread_count(std::uint64_t member_count, std::uint64_t work_count);

// Calls `work(reader, position)` for each position of `indices` (member indices, ascending), on at
// most `threads` threads, each passing its own reader of `archive`; the calling thread is one.
// Returns the failure (a throw of `work` or of opening a reader) with the lowest index, after every
// thread has ended. Once a member has failed, no member after it is started; every member before it
// is worked.
std::optional<MemberFailure> for_each_member_on_threads(
    const std::filesystem::path& archive, unsigned threads, const std::vector<std::uint64_t>& indices,
    const std::function<void(const ZipReader& reader, std::size_t position)>& work);

}  // namespace kestrune
