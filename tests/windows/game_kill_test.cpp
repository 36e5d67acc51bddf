// Ending the game with the system's taskkill: the process named Kestrune.exe goes, no other does.
#include "platform/game_kill.h"

#include <memory>
#include <vector>

#include "platform/paths.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

TEST(GameKill, EndsKestruneExeAndNoOtherProcess) {
    const TempDir temp;
    // The near misses extend the name at its end, at its front and by a second extension, so
    // matching on a part of the name would end one of them.
    const struct Program {
        const wchar_t* name;
        bool ended;
    } programs[] = {
        {L"Kestrune.exe", true},
        {L"Kestrune2.exe", false},
        {L"NotKestrune.exe", false},
        {L"Kestrune.exe.exe", false},
    };
    // Held by pointer because a HeldFile can be neither copied nor moved. Declared after temp, so
    // the programs still running are ended before their folder is removed.
    std::vector<std::unique_ptr<HeldFile>> running;
    for (const Program& program : programs) {
        const auto folder = temp.path() / non_ascii_name / program.name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(helper(L"file_holder.exe"), folder / program.name);
        write_file(folder / L"held", "");
        running.push_back(std::make_unique<HeldFile>(folder / program.name, folder / L"held", folder / L"ready"));
    }

    platform::kill_running_game();
    for (std::size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE(path_to_utf8(programs[i].name));
        // The killed program gets ten seconds to go; a wait of zero only asks whether the others
        // have ended by now.
        EXPECT_EQ(running[i]->program().ends_within(std::chrono::seconds(programs[i].ended ? 10 : 0)),
                  programs[i].ended);
    }
}

// taskkill itself reports a failure when no process matches, which must not reach the caller.
TEST(GameKill, NothingRunningIsNoError) { EXPECT_NO_THROW(platform::kill_running_game()); }

}  // namespace
}  // namespace kestrune::test
