// Stands in for the game in launch tests, and for a launcher's installer: writes what it was started
// with to a JSON report, the file named by KESTRUNE_STAND_IN_REPORT, else by its first argument, else
// "launch_report.json" beside its own executable, then exits; with KESTRUNE_STAND_IN_HOLD set, only
// once the file it names exists.
//   {"arguments": N, "argument_list": [...], "command_line": "<what follows the program's name>",
//    "language": "en" | null, "display_mode_inherited": bool, "working_dir": "...",
//    "profile": <APPDATA/Kestrune/profile.json parsed> | null}
// On Windows command_line is the command line as the system passed it, before any splitting: an
// NSIS installer reads its /D= from there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {
namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The variable as a path; on Windows read wide, so a folder outside the code page arrives whole.
std::optional<fs::path> path_variable(const char* name) {
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    if (const wchar_t* value = _wgetenv(wide.c_str())) return fs::path(value);
#else
    if (const char* value = std::getenv(name)) return fs::path(value);
#endif
    return std::nullopt;
}

fs::path own_folder() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return fs::path(std::wstring(buffer, length)).parent_path();
#else
    return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}
}  // namespace

int main(int argc, char** argv) {
    using nlohmann::ordered_json;

    // A test that must see the game still running after the launcher returned names a file here;
    // the report waits for it (a minute at most).
    if (const auto hold = path_variable("KESTRUNE_STAND_IN_HOLD")) {
        for (int tick = 0; tick < 6000 && !fs::exists(*hold); ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ordered_json report;
    report["arguments"] = argc - 1;
    report["argument_list"] = ordered_json::array();
    std::string command_line;
#ifdef _WIN32
    // Split from the wide command line, so an argument outside the code page arrives whole.
    int count = 0;
    wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) report["argument_list"].push_back(utf8(fs::path(wide_arguments[i])));
    LocalFree(wide_arguments);
    // After the program's name, quoted or not, and the spaces that follow it.
    const std::wstring whole = GetCommandLineW();
    std::size_t start = 0;
    if (!whole.empty() && whole[0] == L'"') {
        start = whole.find(L'"', 1);
        start = start == std::wstring::npos ? whole.size() : start + 1;
    } else {
        start = std::min(whole.find(L' '), whole.size());
    }
    while (start < whole.size() && whole[start] == L' ') ++start;
    command_line = utf8(fs::path(whole.substr(start)));
#else
    for (int i = 1; i < argc; ++i) {
        report["argument_list"].push_back(argv[i]);
        command_line += (i > 1 ? " " : "") + std::string(argv[i]);
    }
#endif
    report["command_line"] = command_line;
    const char* language = std::getenv("KESTRUNE_LANGUAGE");
    report["language"] = language ? ordered_json(language) : ordered_json();
    report["display_mode_inherited"] = std::getenv("KESTRUNE_DISPLAY_MODE") != nullptr;
    report["working_dir"] = utf8(fs::current_path());
    report["profile"] = nullptr;
    if (const auto appdata = path_variable("APPDATA")) {
        std::ifstream in(*appdata / "Kestrune" / "profile.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (in) report["profile"] = ordered_json::parse(text.str(), nullptr, false);
    }

    const auto named = path_variable("KESTRUNE_STAND_IN_REPORT");
    const fs::path target = named ? *named : argc > 1 ? fs::path(argv[1]) : own_folder() / "launch_report.json";
    // Written whole under another name first, so a test never reads half a report.
    const fs::path partial = fs::path(target) += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << report.dump(2);
        if (!out) return 1;
    }
    fs::rename(partial, target);
    return 0;
}
