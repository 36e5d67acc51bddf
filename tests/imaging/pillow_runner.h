// Runs Pillow (python3-pil) from the tests and benchmarks that compare our pictures with its own.
#pragma once

#include <optional>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// The first Python interpreter that can import PIL: the one on PATH, then the system's.
inline std::optional<QString> pillow_python() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        QProcess probe;
        probe.start(candidate, {"-c", "import PIL"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs `python` with `arguments`; gives its standard output, or nothing when it failed
// (its standard error then goes to `error`).
inline std::optional<QByteArray> run_python(const QString& python, const QStringList& arguments, QString* error = nullptr) {
    QProcess process;
    process.start(python, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(process.readAllStandardError());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

}  // namespace kestrune::test
