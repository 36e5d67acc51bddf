/*
 * Keeps one integer in a JSON file and replaces it only with a larger one; nothing is cached, so
 * each call reads the file again under the mutex.
 */
#include "update/accepted_release_time.h"

#include <mutex>

#include "foundation/json_file.h"
#include "foundation/locations.h"
#include "platform/atomic_file.h"

namespace kestrune {

namespace {
// Two checks may accept a release at once: the newer time must win.
std::mutex file_mutex;

// Callers hold file_mutex already; locking it again here would deadlock, as std::mutex is not
// recursive.
std::int64_t read_time() {
    const auto kept = read_json_object(accepted_release_time_file());
    if (!kept) return 0;
    const auto time = kept->find("timestamp");
    // A timestamp stored as "5" or 5.0 is no integer and counts as 0, like a missing one.
    return time != kept->end() && time->is_number_integer() ? time->get<std::int64_t>() : 0;
}
}  // namespace

std::filesystem::path accepted_release_time_file() { return locations().config_dir / "accepted_release.json"; }

std::int64_t accepted_release_time() {
    std::lock_guard lock(file_mutex);
    return read_time();
}

void accept_release_time(std::int64_t time) {
    std::lock_guard lock(file_mutex);
    // Compared and written under one lock: with 100 kept, 90 and 100 return without writing, 120
    // replaces it.
    if (time <= read_time()) return;
    std::filesystem::create_directories(accepted_release_time_file().parent_path());
    write_file_atomically(accepted_release_time_file(), format_json({{"timestamp", time}}, 2));
}

}  // namespace kestrune
