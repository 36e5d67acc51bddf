#include "update/zip_member_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/usable_cores.h"

namespace kestrune {

namespace {

// A cap: past a dozen threads or so, creating and writing the files bounds an extraction more than
// the inflate does, and each thread costs memory.
constexpr unsigned MAX_THREADS = 16;
// What the threads' readers and pieces may take together.
constexpr std::uint64_t MEMORY_BUDGET = 48ull << 20;
// libzip keeps about 340 bytes per member in each open handle (measured on 100,000 members with
// 40-character names); the inflate state and the pieces come on top, per thread.
constexpr std::uint64_t HANDLE_BYTES_PER_MEMBER = 400;
constexpr std::uint64_t THREAD_BYTES = ZipReader::piece_size + ZipReader::compressed_piece_size + (64u << 10);

}  // namespace

unsigned member_thread_count(std::uint64_t member_count, std::uint64_t work_count) {
    const std::uint64_t per_thread =
        THREAD_BYTES + HANDLE_BYTES_PER_MEMBER * std::min<std::uint64_t>(member_count, UINT32_MAX);
    const std::uint64_t affordable = std::max<std::uint64_t>(1, MEMORY_BUDGET / per_thread);
    const std::uint64_t cores = platform::usable_cores();
    return static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min({cores, std::uint64_t{MAX_THREADS}, affordable, work_count})));
}

std::optional<MemberFailure> for_each_member_on_threads(
    const std::filesystem::path& archive, unsigned threads, const std::vector<std::uint64_t>& indices,
    const std::function<void(const ZipReader& reader, std::size_t position)>& work) {
    // One slot per member, written only by the thread that worked it and read once all have ended.
    std::vector<std::exception_ptr> errors(indices.size());
    // The lowest index known to have failed: a member after it cannot change which error is raised.
    std::atomic<std::uint64_t> lowest_failed{UINT64_MAX};
    std::atomic<std::size_t> next{0};
    // Members are handed out one at a time in the archive's order: a thread busy with a large one
    // holds no others back, and the reads move through the file front to back.
    const auto worker = [&] {
        std::unique_ptr<const ZipReader> reader;
        for (;;) {
            const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
            if (position >= indices.size()) return;
            const std::uint64_t index = indices[position];
            // The positions ascend: every later one comes after the failure too.
            if (index > lowest_failed.load(std::memory_order_relaxed)) return;
            try {
                if (!reader) reader = std::make_unique<const ZipReader>(archive);
                work(*reader, position);
            } catch (...) {
                errors[position] = std::current_exception();
                auto known = lowest_failed.load(std::memory_order_relaxed);
                while (index < known && !lowest_failed.compare_exchange_weak(known, index, std::memory_order_relaxed)) {
                }
            }
        }
    };

    std::vector<std::thread> helpers;
    const auto count = std::min<std::uint64_t>(threads, indices.size());
    for (std::uint64_t i = 1; i < count; ++i) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running, and this one, do the work
        }
    }
    worker();
    for (auto& helper : helpers) helper.join();
    for (std::size_t position = 0; position < indices.size(); ++position)
        if (errors[position]) return MemberFailure{indices[position], errors[position]};
    return std::nullopt;
}

}  // namespace kestrune
