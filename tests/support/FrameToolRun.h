#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs kelvra-frame from the build in workDir and collects what it printed. A run that
// hangs (30 s) or crashes gives exit code -1.
struct FrameToolRun
{
    static constexpr int kTimeoutMs = 30000;

    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    static FrameToolRun run(const QStringList &arguments, const QString &workDir)
    {
        QProcess process;
        process.setWorkingDirectory(workDir);
        process.start(QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame"), arguments);
        FrameToolRun result;
        if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
};
