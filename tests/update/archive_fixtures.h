// Real ZIP archives for the archive tests, made at test time with libzip, the `zip` tool and
// Python's zipfile, so that the reader meets what each of those writers produces.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace kestrune::test {

struct ZipEntry {
    std::string name;  // stored as given: any bytes, any separators
    std::string content;
    zip_flags_t name_encoding = ZIP_FL_ENC_UTF_8;  // ZIP_FL_ENC_CP437 stores the bytes without the UTF-8 flag
    zip_int32_t method = ZIP_CM_DEFLATE;           // ZIP_CM_STORE keeps the content as it is, byte for byte
};

// Writes the entries with libzip, in the order given.
inline void make_zip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* zip = zip_open(path_to_utf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr) << "zip_open " << code;
    for (const auto& entry : entries) {
        // The source keeps a pointer into `entries`, which outlives zip_close below.
        zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, entry.name_encoding);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(zip);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.method, 0), 0)
            << entry.name << ": " << zip_strerror(zip);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Runs a program without a shell; returns its exit code, standard output and error merged.
inline std::pair<int, std::string> run_program(const QString& program, const QStringList& arguments,
                                               const std::filesystem::path& working_dir = {}) {
    QProcess process;
    if (!working_dir.empty()) process.setWorkingDirectory(QString::fromStdString(working_dir.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {-1, "could not run " + program.toStdString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll().toStdString()};
}

// Runs `script` with Python, `archive` as sys.argv[1]; `zipfile`, `zlib` and `struct` are imported.
inline void python_zip(const std::filesystem::path& archive, const std::string& script) {
    // The system's Python that setup installs: a version manager's shim on PATH adds a second to each start.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const auto [code, output] =
        run_program(python, {"-c", QString::fromStdString("import sys, zipfile, zlib, struct\n" + script),
                             QString::fromStdString(archive.string())});
    ASSERT_EQ(code, 0) << output;
}

// Runs the `zip` tool in `working_dir` with `arguments`.
inline void zip_tool(const std::filesystem::path& working_dir, const QStringList& arguments) {
    const auto [code, output] = run_program("zip", arguments, working_dir);
    ASSERT_EQ(code, 0) << output;
}

// Every path below `folder`, relative to it, sorted ("a/", "a/b.txt"): folders end with "/".
inline std::vector<std::string> tree_of(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        auto name = it->path().lexically_relative(folder).generic_string();
        if (it->is_directory() && !it->is_symlink()) name += "/";
        found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace kestrune::test
