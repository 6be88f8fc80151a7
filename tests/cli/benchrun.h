#pragma once
// qx284 run as a program against radios of the simulator on pseudo-terminals, as a script on
// the bench runs it.

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

// A radio on the bench: its model behind a pseudo-terminal.
struct BenchRadio {
    radiosim::RadioModel model;
    std::unique_ptr<radiosim::PtyRadio> pty;
    int dataFrames = 0;

    explicit BenchRadio(quint16 id, std::array<quint8, 4> serial = { { 0, 0, 154, 78 } })
    {
        model.state.id = id;
        model.state.serial = serial;
        pty = std::make_unique<radiosim::PtyRadio>(model);
        pty->Open(nullptr);
        QObject::connect(
            pty.get(), &radiosim::PtyRadio::frameReceived, [this](const QByteArray& frame) {
                dataFrames += radiosim::FrameByte(frame, 2) == 235;
            });
    }
    QString Path() const { return pty->SlavePath(); }
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const QByteArray& frame : model.framesReceived)
            codes << radiosim::FrameByte(frame, 2);
        return codes;
    }
};

// One run of the program, its events and the radios' served until it ends.
struct Run {
    QProcess process;
    int status = -1; // the exit status; -1 when a signal ended the process
    int signal = 0; // the signal that ended it
    QByteArray out;
    QString err;

    void Start(const QStringList& arguments)
    {
        // The build's program, or the one QX284_PROGRAM names (the same on another line).
        process.setProgram(qEnvironmentVariable("QX284_PROGRAM", QStringLiteral(QX284_PROGRAM)));
        process.setArguments(arguments);
        process.start();
    }
    // Serves the radios until the program has ended, for at most ms.
    bool Wait(int ms)
    {
        if (process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        const bool exited = process.exitStatus() == QProcess::NormalExit;
        status = exited ? process.exitCode() : -1;
        signal = exited ? 0 : process.exitCode(); // Qt gives the signal's number there
        out = process.readAllStandardOutput();
        err = QString::fromUtf8(process.readAllStandardError());
        return true;
    }
    QJsonObject Json() const { return QJsonDocument::fromJson(out).object(); }
};

inline bool RunToEnd(Run& run, const QStringList& arguments, int ms = 20000)
{
    run.Start(arguments);
    return run.Wait(ms);
}

inline QString Write(QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}
