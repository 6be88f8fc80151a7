#pragma once
// The firmware tab of a window connected to a simulated radio behind a pseudo-terminal, with
// a technician's clicks.

#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "../firmware/firmwarefiles.h"
#include "ptyline.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "tdualprobe.h"

using P = TDualProbe;

namespace firmwaretab {

// Slave firmware for hardware 14, bank A, then 40 records of 16 bytes and the end.
inline QByteArray Firmware()
{
    QByteArray file = Header(0x1F, 0x0E, 0x01);
    for (int i = 0; i < 40; ++i)
        file += Rec(quint16(i * 16), 0, QByteArray(16, char(i)));
    return file + EndRecord;
}

inline QByteArray Image()
{
    QByteArray image;
    for (int i = 0; i < 40; ++i)
        image += QByteArray(16, char(i));
    return image;
}

struct Tab {
    QTemporaryDir dir;
    std::unique_ptr<TDual> d;
    std::shared_ptr<QStringList> errors;
    radiosim::RadioModel model;
    std::unique_ptr<radiosim::PtyRadio> radio;
    int dataFrames = 0;
    // Every frame the radios received, with the serial number of the one on the cable.
    QList<std::pair<std::array<quint8, 4>, QByteArray>> received;

    Tab()
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
        d = std::make_unique<TDual>();
        errors = P::CatchErrors(*d);
    }

    QString Write(const QString& name, const QByteArray& contents)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return file.fileName();
    }

    void Plug()
    {
        radio = std::make_unique<radiosim::PtyRadio>(model);
        QVERIFY(radio->Open(nullptr));
        QObject::connect(
            radio.get(), &radiosim::PtyRadio::frameReceived, [this](const QByteArray& frame) {
                dataFrames += quint8(frame[2]) == 235;
                received.append({ model.state.serial, frame });
            });
        P::PortSettings(*d).port = radio->SlavePath();
        QVERIFY(P::ConnectAndSettle(*d));
        RunEvents(20);
        P::SelectRadio(*d, model.state.id);
        P::W<QTabWidget>(*d, "PG")->setCurrentWidget(P::W(*d, "UPDATE_RF"));
    }

    // Runs when the radio has received a frame with this code, the count-th time.
    void OnFrame(int code, int count, std::function<void()> action)
    {
        auto seen = std::make_shared<int>(0);
        QObject::connect(
            radio.get(), &radiosim::PtyRadio::frameReceived, [=](const QByteArray& frame) {
                if (quint8(frame[2]) == code && ++*seen == count)
                    action();
            });
    }

    void Open(const QString& path)
    {
        P::AnswerFirmwareDialog(*d, path);
        Click("OpenFile");
    }
    void Click(const char* button) { QTest::mouseClick(P::Button(*d, button), Qt::LeftButton); }
    void Choose(const char* option)
    {
        QAbstractButton* button = P::Button(*d, option);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    QString Log() const { return P::Log(*d); }
    // Codes of the frames received since the given count of frames, by the radio with this
    // serial number (any radio: empty).
    QList<int> Codes(qsizetype since, const std::array<quint8, 4>& serial = {}) const
    {
        QList<int> codes;
        for (qsizetype i = since; i < received.size(); ++i) {
            if (serial == std::array<quint8, 4> {} || received[i].first == serial)
                codes << quint8(received[i].second[2]);
        }
        return codes;
    }
    int Progress() const { return P::W<QProgressBar>(*d, "andamento")->value(); }
    // OpenFile, programa, pause, cancel: enabled or not; then the caption of pause.
    QString Buttons() const
    {
        QString states;
        for (const char* name : { "OpenFile", "programa", "pause", "cancel" })
            states += P::W(*d, name)->isEnabledTo(P::W(*d, "PG")) ? '1' : '0';
        return states + ' ' + P::Button(*d, "pause")->text();
    }
};

inline const QString Idle = "1100 PA&USA";
inline const QString Running = "0011 PA&USA";
inline const QString Paused = "0011 CONTIN&UA";

} // namespace firmwaretab
