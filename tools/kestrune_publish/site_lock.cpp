#include "site_lock.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrune {

namespace {

namespace fs = std::filesystem;

constexpr const char* holder_name = "holder";

struct Holder {
    std::string host;
    long long process = 0;
    std::string text;  // the file as read, for messages and to tell one holder from the next
};

#ifdef _WIN32
std::string host_name() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "unknown host";
    return path_to_utf8(fs::path(std::wstring(name, size)));
}
long long own_process() { return static_cast<long long>(GetCurrentProcessId()); }
// Whether a process of that id runs on this machine; one that cannot be asked counts as running.
bool process_runs(long long id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
#else
std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown host";
    return name;
}
long long own_process() { return static_cast<long long>(::getpid()); }
bool process_runs(long long id) { return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM; }
#endif

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// The value of the line "`key`: value" of `text`, or "".
std::string field(const std::string& text, const std::string& key) {
    const std::string start = key + ": ";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// The holder a lock folder names; nullopt when it names none yet (a run between its mkdir and its
// first write) or cannot be read.
std::optional<Holder> read_holder(const fs::path& folder) {
    std::ifstream in(folder / holder_name, std::ios::binary);
    if (!in) return std::nullopt;
    Holder holder;
    holder.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    holder.host = field(holder.text, "host");
    try {
        holder.process = std::stoll(field(holder.text, "process"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return holder;
}

// A lock of this host whose run has ended: killed, since a run that ends removes its lock.
bool left_by_an_ended_run(const Holder& holder) {
    return holder.host == host_name() && holder.process != own_process() && !process_runs(holder.process);
}

// Moves the stale lock out of the way under a name of this run's own, so that of two runs taking it
// over at once only one can, and removes it when it is still the lock judged stale. True when the
// lock's name is free again.
bool remove_stale(const fs::path& folder, const Holder& stale) {
    fs::path aside = folder;
    aside += ".stale-" + std::to_string(own_process());
    std::error_code error;
    fs::rename(folder, aside, error);
    if (error) return false;
    const auto moved = read_holder(aside);
    if (moved && moved->text == stale.text) {
        fs::remove_all(aside, error);
        return true;
    }
    // Another run took it over between the two reads: its lock goes back.
    fs::rename(aside, folder, error);
    return false;
}

[[noreturn]] void throw_held(const fs::path& folder, const std::optional<Holder>& holder) {
    const std::string site = path_to_utf8(folder.parent_path()), lock = path_to_utf8(folder);
    std::string message = "Another kestrune-publish is publishing into " + site + " (it holds " + lock +
                          "); run again once it has ended. ";
    if (holder) {
        message += "Its holder: host " + holder->host + ", process " + std::to_string(holder->process) + ", started " +
                   field(holder->text, "started") + ". ";
    } else {
        message += "It names no holder yet (a run is taking it, or one stopped while taking it). ";
    }
    throw std::runtime_error(message + "If that run has ended without removing it (killed on another machine, or " +
                             "its machine stopped), remove the folder " + lock + " by hand.");
}

[[noreturn]] void throw_unusable(const fs::path& folder, const std::string& reason) {
    throw std::runtime_error("Cannot lock " + path_to_utf8(folder) + ": " + reason);
}

}  // namespace

SiteLock::SiteLock(const fs::path& site_root) : folder_(site_root / site_lock_name) {
    for (int attempt = 0;; ++attempt) {
        std::error_code error;
        if (fs::create_directory(folder_, error)) break;
        // Earlier versions kept a lock file of this name between runs; it locks nothing any more.
        if (attempt == 0 && fs::is_regular_file(folder_)) {
            fs::remove(folder_, error);
            continue;
        }
        if (error && !fs::is_directory(folder_)) throw_unusable(folder_, error.message());
        const auto holder = read_holder(folder_);
        if (attempt == 0 && holder && left_by_an_ended_run(*holder) && remove_stale(folder_, *holder)) continue;
        throw_held(folder_, holder);
    }
    const std::string holder = "host: " + host_name() + "\nprocess: " + std::to_string(own_process()) +
                               "\nstarted: " + utc_now() + "\n";
    std::ofstream out(folder_ / holder_name, std::ios::binary);
    out << holder;
    out.close();
    if (!out) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw_unusable(folder_, "cannot write " + path_to_utf8(folder_ / holder_name));
    }
}

SiteLock::~SiteLock() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace kestrune
