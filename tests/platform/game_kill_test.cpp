#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/game_kill.h"
#include "support/temp_dir.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// A copy of sleep under `name`, started for a minute; `uid` >= 0 runs it as that user.
pid_t start_sleeper(const fs::path& folder, const std::string& name, int uid = -1) {
    const auto program = folder / name;
    if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(126);
        ::execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until exec has given the process its new name.
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

bool still_running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(GameKillTest, EndsTheGameAndNothingElse) {
    TempDir folder;
    fs::permissions(folder.path(), fs::perms::all, fs::perm_options::add);
    const pid_t game = start_sleeper(folder.path(), "Kestrune.exe");
    const pid_t other = start_sleeper(folder.path(), "Kestrune.exe.bak");
    const pid_t lower_case = start_sleeper(folder.path(), "kestrune.exe");
    // Another user's game is theirs: only possible to set up with the right to change users.
    const pid_t foreign = ::getuid() == 0 ? start_sleeper(folder.path(), "Kestrune.exe", 65534) : -1;

    platform::kill_running_game(std::chrono::seconds(10));

    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(still_running(other));
    EXPECT_TRUE(still_running(lower_case));
    if (foreign > 0) {
        EXPECT_TRUE(still_running(foreign));
    }
    for (const pid_t pid : {other, lower_case, foreign})
        if (pid > 0) stop(pid);
}

}  // namespace
}  // namespace kestrune::test
