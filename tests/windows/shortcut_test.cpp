// The desktop shortcut as the shell sees it: the .lnk the launcher writes, read back through
// IShellLinkW.
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/paths.h"
#include "integration/desktop_shortcut.h"
#include "platform/desktop_folder.h"
#include "platform/shell_shortcut.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

struct LinkContent {
    std::filesystem::path target, working_dir, icon;
    std::wstring arguments;
};

// Loads `file` through the shell's own link object.
LinkContent read_link(const std::filesystem::path& file) {
    LinkContent content;
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = {};
        int icon_index = -1;
        // The target from the link's item list, the form Explorer follows.
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && SHGetPathFromIDListW(items, text)) content.target = text;
        CoTaskMemFree(items);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) content.working_dir = text;
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &icon_index))) content.icon = text;
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2))) content.arguments = text;
        EXPECT_EQ(icon_index, 0);
    } else {
        ADD_FAILURE() << "the shell cannot load " << path_to_utf8(file);
    }
    if (persist) persist->Release();
    if (link) link->Release();
    CoUninitialize();
    return content;
}

void expect_link(const std::filesystem::path& file, const platform::Shortcut& expected) {
    const LinkContent link = read_link(file);
    EXPECT_EQ(link.target, expected.target) << path_to_utf8(file);
    EXPECT_EQ(link.working_dir, expected.working_dir) << path_to_utf8(file);
    EXPECT_EQ(link.icon, expected.icon) << path_to_utf8(file);
    EXPECT_EQ(link.arguments, L"") << path_to_utf8(file);
}

// The launcher's own shortcut on the user's real (Wine) desktop: a first one, one replacing an
// older link, and one after the user deleted the desktop folder.
TEST(DesktopShortcut, StartsTheLauncherFromItsFolderWithItsIcon) {
    const LauncherState state("en");
    const auto desktop = platform::desktop_folder();
    const auto file = desktop_shortcut_path(state);
    EXPECT_EQ(file, desktop / L"Kestrune.lnk");
    const auto executable = platform::launcher_executable();
    const platform::Shortcut expected{file, executable, executable.parent_path(), resource_path("logo.ico")};
    ASSERT_TRUE(std::filesystem::is_regular_file(expected.icon)) << "logo.ico lies in the resources beside the tests";

    const auto away = std::filesystem::path(desktop) += L".away";
    const struct Case {
        const char* name;
        void (*prepare)(const std::filesystem::path& file, const std::filesystem::path& desktop,
                        const std::filesystem::path& away);
    } cases[] = {
        {"first", [](const auto& file, const auto&, const auto&) { std::filesystem::remove(file); }},
        {"replacing another link",
         [](const auto& file, const auto&, const auto&) {
             platform::save_shortcut({file, L"C:\\windows\\notepad.exe", L"C:\\windows", {}});
         }},
        {"desktop missing",
         [](const auto&, const auto& desktop, const auto& away) { std::filesystem::rename(desktop, away); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(file, desktop, away);
        create_desktop_shortcut(state);
        expect_link(file, expected);
        // Replaced, never a second link beside it.
        std::size_t links = 0;
        for (const auto& entry : std::filesystem::directory_iterator(desktop))
            links += entry.path().extension() == L".lnk";
        EXPECT_EQ(links, 1u);
        if (std::filesystem::exists(away)) {
            std::filesystem::remove_all(desktop);
            std::filesystem::rename(away, desktop);
        }
    }
    remove_desktop_shortcut(state);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A link held open by another program (a shell reading it, a virus scanner) is either replaced
// whole or left as it was, never truncated; no temporary link is left beside it.
TEST(DesktopShortcut, ReplacesAHeldLinkWholeOrNotAtAll) {
    const TempDir temp;
    const auto file = temp.path() / L"Kestrune.lnk";
    const platform::Shortcut old_link{file, L"C:\\windows\\notepad.exe", L"C:\\windows", {}};
    const platform::Shortcut new_link{file, L"C:\\windows\\regedit.exe", L"C:\\windows\\system32", {}};
    platform::save_shortcut(old_link);
    {
        // Shares reading only, as file_holder.exe does: the rename over it is refused.
        const HeldFile holder(helper(L"file_holder.exe"), file, temp.path() / L"ready");
        EXPECT_THROW(platform::save_shortcut(new_link), std::runtime_error);
        expect_link(file, old_link);
    }
    platform::save_shortcut(new_link);
    expect_link(file, new_link);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) entries += entry.path() != temp.path() / L"ready";
    EXPECT_EQ(entries, 1u) << "only the link itself";
}

// Every part of a shortcut outside the ANSI code page survives the round trip.
TEST(DesktopShortcut, KeepsNonAsciiPaths) {
    const TempDir temp;
    const auto folder = temp.path() / non_ascii_name;
    std::filesystem::create_directories(folder);
    const platform::Shortcut shortcut{folder / (non_ascii_name.wstring() + L".lnk"), folder / L"launcher \u65e5.exe",
                                      folder, folder / L"ic\u00f4ne.ico"};
    // As the launcher's own, the program and its icon exist.
    write_file(shortcut.target, "");
    write_file(shortcut.icon, "");
    platform::save_shortcut(shortcut);
    expect_link(shortcut.file, shortcut);
}

}  // namespace
}  // namespace kestrune::test
