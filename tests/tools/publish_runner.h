// Running the real kestrune-publish program from tests, the small game build they publish, and
// the check of what it publishes beside large files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/manifest.h"

namespace kestrune::test {

struct ProgramResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Variables to set (a value) or remove (nullopt) in the environment a program starts with.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs `program` with `input` on its standard input, in a session of its own: without a
// controlling terminal, so that nothing it runs can ask the terminal of the person running the
// tests for a password and wait there.
inline ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const EnvironmentChanges& environment = {}, const std::string& input = {}) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        if (value)
            variables.insert(QString::fromStdString(name), QString::fromStdString(*value));
        else
            variables.remove(QString::fromStdString(name));
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QString::fromStdString(program), list);
    if (!process.waitForStarted()) return {};
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return {};
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

inline std::filesystem::path publish_program() { return test::binary_dir() / "bin/kestrune-publish"; }

inline ProgramResult run_publish(const std::vector<std::string>& arguments,
                                 const EnvironmentChanges& environment = {}) {
    return run_program(path_to_utf8(publish_program()), arguments, environment);
}

// Bytes that do not repeat, so that a misplaced piece or a missed megabyte changes the digest.
inline std::string varied_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A game build with nested folders, one file just large enough for a chunk index and one just
// too small (several 1 MiB pieces, the last one partial), an empty file, a link to the large file,
// and names that an address must encode. Maps each release path to the part of the address that
// names it.
inline std::map<std::string, std::string> make_game_build(const std::filesystem::path& build) {
    write_file(build / "Kestrune.exe", "MZ stand-in game");
    write_file(build / "data/levels/level 1.dat", varied_bytes(chunked_file_threshold, 1));
    write_file(build / "data/levels/level 2.dat", varied_bytes(chunked_file_threshold - 1, 3));
    write_file(build / path_from_utf8("sound/Ambiance forêt.ogg"), varied_bytes(4000, 2));
    write_file(build / "notes #1.txt", "first notes");
    write_file(build / "100%.txt", "all of it");
    write_file(build / "Q&A + tips.txt", "answers");
    write_file(build / "empty.cfg", "");
    std::filesystem::create_directories(build / "bin");
    std::filesystem::create_symlink("../data/levels/level 1.dat", build / "bin/level.lnk");
    return {
        {"Kestrune.exe", "Kestrune.exe"},
        {"data/levels/level 1.dat", "data/levels/level%201.dat"},
        {"data/levels/level 2.dat", "data/levels/level%202.dat"},
        {"sound/Ambiance forêt.ogg", "sound/Ambiance%20for%C3%AAt.ogg"},
        {"notes #1.txt", "notes%20%231.txt"},
        {"100%.txt", "100%25.txt"},
        {"Q&A + tips.txt", "Q%26A%20%2B%20tips.txt"},
        {"empty.cfg", "empty.cfg"},
        {"bin/level.lnk", "bin/level.lnk"},
    };
}

// Release path -> bytes of every file below `root`, links read through.
inline std::map<std::string, std::string> tree_contents(const std::filesystem::path& root) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            contents[path_to_utf8(entry.path().lexically_relative(root).generic_u8string())] = read_file(entry.path());
    return contents;
}

// Checks a published file's manifest entry against the chunk index that should lie at
// `index_file`: there exactly when `file` is large enough, at the file's address with ".chunks",
// with the index's digest, and holding the file's own cut.
inline void expect_chunk_index(const Json& entry, const std::filesystem::path& file,
                               const std::filesystem::path& index_file) {
    const bool large = std::filesystem::file_size(file) >= chunked_file_threshold;
    ASSERT_EQ(entry.contains("chunks"), large);
    if (!large) {
        EXPECT_FALSE(std::filesystem::exists(index_file));
        return;
    }
    const Json& chunks = entry["chunks"];
    EXPECT_EQ(chunks.size(), 2u);
    EXPECT_EQ(required_string(chunks, "url"), required_string(entry, "url") + ".chunks");
    EXPECT_TRUE(file_is_valid(index_file, required_string(chunks, "sha256")));
    const ChunkIndex index = decode_chunk_index(read_file(index_file));
    EXPECT_EQ(index.parameters, default_chunk_parameters);
    EXPECT_EQ(index.file_size, std::filesystem::file_size(file));
    std::vector<Chunk> cut = cut_file(file, default_chunk_parameters).chunks;
    for (Chunk& chunk : cut) chunk.sha256 = index_digest(index, chunk.sha256);
    EXPECT_EQ(index.chunks, cut);
}

}  // namespace kestrune::test
