// Stands in for the game in launch tests: writes what it was started with to a JSON report, the
// file named by its first argument or "launch_report.json" beside its own executable, then exits.
//   {"arguments": N, "language": "en" | null, "display_mode_inherited": bool,
//    "working_dir": "...", "profile": <APPDATA/Kestrune/profile.json parsed> | null}
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using nlohmann::ordered_json;

    ordered_json report;
    report["arguments"] = argc - 1;
    const char* language = std::getenv("KESTRUNE_LANGUAGE");
    report["language"] = language ? ordered_json(language) : ordered_json();
    report["display_mode_inherited"] = std::getenv("KESTRUNE_DISPLAY_MODE") != nullptr;
    report["working_dir"] = fs::current_path().string();
    report["profile"] = nullptr;
    if (const char* appdata = std::getenv("APPDATA")) {
        std::ifstream in(fs::path(appdata) / "Kestrune" / "profile.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (in) report["profile"] = ordered_json::parse(text.str(), nullptr, false);
    }

    const fs::path target = argc > 1 ? fs::path(argv[1]) : fs::read_symlink("/proc/self/exe").parent_path() / "launch_report.json";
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
