/*
 * Starts real programs through start_detached_process and checks what they see and how a failed
 * start is reported. One test runs a shell script that writes its findings to a file, which the
 * test polls for. The other tries starts that must fail and compares the thrown messages.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/detached_process.h"
#include "support/temp_dir.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// The started program reports its parent, its session, one variable, a variable it should not
// have, and its working folder.
TEST(DetachedProcessTest, ProgramRunsOnItsOwnWithTheGivenFolderAndEnvironment) {
    TempDir folder;
    const auto program = folder / "report.sh";
    // Fields 4 and 6 of the stat line are the parent and the session. The final mv makes report
    // appear complete, so the wait below cannot read half a line.
    write_file(program,
               "#!/bin/sh\nread -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
               "echo \"$ppid $session [$GAME_VALUE] [$HOME] $(pwd)\" > report.partial && mv report.partial report\n");
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(folder / "work");

    // PATH is passed so that the script can find mv; HOME is left out and must come back empty.
    platform::start_detached_process(program, folder / "work", {{"GAME_VALUE", "a b=c"}, {"PATH", "/usr/bin:/bin"}});

    for (int attempt = 0; attempt < 500 && !fs::exists(folder / "work" / "report"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream report(read_file(folder / "work" / "report"));
    long parent = 0, session = 0;
    // Extraction stops right after the session number, so rest keeps the space before the first
    // bracket.
    report >> parent >> session;
    std::string rest;
    std::getline(report, rest);
    EXPECT_NE(parent, ::getpid());
    EXPECT_NE(session, ::getsid(0));
    EXPECT_EQ(rest, " [a b=c] [] " + (folder / "work").string());
}

TEST(DetachedProcessTest, FailureToStartCarriesTheSystemsReason) {
    TempDir folder;
    // Executable, but with neither a #! line nor a binary format, so exec itself rejects it.
    write_file(folder / "text", "no program");
    fs::permissions(folder / "text", fs::perms::owner_exec, fs::perm_options::add);
    struct Case {
        fs::path program;
        fs::path working_dir;
        const char* reason;
    } cases[] = {
        {folder / "missing", folder.path(), "No such file or directory"},
        {folder.path(), folder.path(), "Permission denied"},
        {folder / "text", folder.path(), "Exec format error"},
        {"/bin/true", folder / "no-such-folder", "No such file or directory"},
    };
    for (const auto& [program, working_dir, reason] : cases) {
        try {
            platform::start_detached_process(program, working_dir, {});
            ADD_FAILURE() << program << " started in " << working_dir;
        } catch (const std::runtime_error& error) {
            // The message names the program even when the missing thing is the working folder.
            EXPECT_EQ(std::string(error.what()), "Cannot start " + program.string() + ": " + reason);
        }
    }
}

}  // namespace
}  // namespace kestrune::test
