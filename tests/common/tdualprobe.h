#pragma once
// Test access to the window's controls and program-wide values.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "TDual.h"

class TDualProbe {
public:
    template <typename T = QWidget> static T* W(TDual& d, const char* name)
    {
        T* widget = d.findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    static QAbstractButton* Button(TDual& d, const char* name)
    {
        return W<QAbstractButton>(d, name);
    }

    static bool& Connected(TDual& d) { return d.Connected; }
    static void WriteByte(TDual& d, quint8 byte) { d.WriteByte(byte); }
    static bool& AwaitingReply(TDual& d) { return d.Transfer.awaitingReply; }
    static radio::WizardStep& WizardStep(TDual& d) { return d.WizardStep; }
    static quint8& LastWriteCommand(TDual& d) { return d.Transfer.lastWriteCommand; }
    static int& LastFrameLength(TDual& d) { return d.LastFrameLength; }
    static int& RadioModel(TDual& d) { return d.Transfer.radioModel; }
    static std::array<quint8, 4>& RadioSerial(TDual& d) { return d.RadioSerial; }
    static bool& FirmwareActive(TDual& d) { return d.Transfer.firmwareActive; }
    static firmware::LoaderOutcome& LoaderState(TDual& d) { return d.Transfer.loaderState; }
    static int& TargetRadioId(TDual& d) { return d.TargetRadioId; }
    static firmware::Wait& LoaderWait(TDual& d) { return d.Transfer.loaderWait; }
    static int& BypassMinutes(TDual& d) { return d.BypassMinutes; }
    static int& AckTimeout(TDual& d) { return d.Transfer.ackTimeout; }
    static int& ProgressPending(TDual& d) { return d.ProgressPending; }
    static QString ReplyTimeText(TDual& d) { return d.ReplyTimeText(); }
    static qint64& ReplyTimeMs(TDual& d) { return d.ReplyTimeMs; }
    // Writes to the line and waits until the dispatcher has taken what came, however late
    // the machine lets the receive gap end. False: nothing came through in time.
    template <typename Line> static bool Arrive(TDual& d, Line& line, const QByteArray& bytes)
    {
        d.ReplyTimeMs = -1;
        line.Write(bytes);
        return QTest::qWaitFor([&d] { return d.ReplyTimeMs >= 0; }, 3000);
    }
    static comm::PortSettings& PortSettings(TDual& d) { return d.ComPort1Settings; }
    static comm::Line& Line(TDual& d) { return d.ComPort1->line(); }
    // The window talks through this line from the next CONECTAR on.
    static void UseLine(TDual& d, std::unique_ptr<comm::Line> line) { d.UseLine(std::move(line)); }
    static int RxCount(TDual& d) { return d.ComPort1->line().PendingBytes(); }
    static int CarryCount(TDual& d) { return d.ComPort1->CarriedBytes(); }

    static QString Log(TDual& d)
    {
        d.FlushLog();
        return W<QPlainTextEdit>(d, "Tx")->toPlainText();
    }
    static QString StatusText(TDual& d) { return W<QStatusBar>(d, "Status")->currentMessage(); }
    // A burst as if the line had handed it over.
    static void ProcessReceived(TDual& d, const QByteArray& burst) { d.ComPort1->Receive(burst); }
    static void SendCommand(TDual& d, int id, quint8 code, quint8 a1, quint8 a2, quint8 a3)
    {
        d.SendCommand(id, code, a1, a2, a3);
    }
    static void SendFrame(TDual& d, int id, const QByteArray& body) { d.SendFrame(id, body); }
    static void ClearReadings(TDual& d) { d.ClearReadings(); }
    static void RequestLocalRead(TDual& d) { d.RequestLocalRead(); }

    // CONECTAR as a click, then events until both of its reads (parameters, then client
    // codes) are answered, at most timeoutMs. A load started before then would meet a late
    // answer in its first step. False: an answer did not come.
    static bool ConnectAndSettle(TDual& d, int timeoutMs = 5000)
    {
        return ClickAndSettle(d, "Terminal", 2, timeoutMs);
    }
    // A click on the button, then events until that many replies (bursts that the receive
    // gap ended) have come, at most timeoutMs. False: they did not come.
    static bool ClickAndSettle(TDual& d, const char* button, int count, int timeoutMs = 5000)
    {
        auto replies = std::make_shared<int>(0);
        const QMetaObject::Connection counting = QObject::connect(
            &d.ComPort1->line(), &comm::Line::Burst, [replies](const QByteArray&) { ++*replies; });
        QTest::mouseClick(Button(d, button), Qt::LeftButton);
        const bool answered
            = QTest::qWaitFor([replies, count] { return *replies >= count; }, timeoutMs);
        QObject::disconnect(counting);
        return answered;
    }

    // Errors that the window would have shown in a box.
    static std::shared_ptr<QStringList> CatchErrors(TDual& d)
    {
        auto shown = std::make_shared<QStringList>();
        d.ErrorDisplay = [shown](const QString& text) { shown->append(text); };
        return shown;
    }
    static void SelectRadio(TDual& d, int id) { d.ID->setCurrentIndex(id); }

    // Radio configuration.
    static void ShowWizardStep(TDual& d, int step) { d.ShowWizardStep(radio::WizardStep(step)); }
    static quint32& NewPassword(TDual& d) { return d.NewPassword; }
    static quint32& OldPassword(TDual& d) { return d.OldPassword; }
    static QString ParamText(TDual& d, int row, int column)
    {
        const QTableWidgetItem* cell = d.Param->item(row, column);
        return cell ? cell->text() : QString();
    }
    static QStringList ParamColumn(TDual& d, int column)
    {
        QStringList texts;
        for (int row = 0; row < 10; ++row)
            texts << ParamText(d, row, column);
        return texts;
    }

    // Firmware upgrade.
    static QString& FirmwarePath(TDual& d) { return d.FirmwarePath; }
    static quint32& FirmwareTotal(TDual& d) { return d.Transfer.firmwareTotal; }
    static quint32& FirmwareSent(TDual& d) { return d.Transfer.firmwareSent; }
    static int& ResumeSection(TDual& d) { return d.Transfer.resumeSection; }
    static int& RadioVariant(TDual& d) { return d.Transfer.radioVariant; }
    static bool& CancelRequested(TDual& d) { return d.Transfer.cancelRequested; }
    static bool& PauseRequested(TDual& d) { return d.Transfer.pauseRequested; }
    static int& RetriesLeft(TDual& d) { return d.Transfer.retriesLeft; }
    static QTimer& TimerACK(TDual& d) { return d.Timer_ACK; }
    static void TimerACKFires(TDual& d) { d.Timer_ACKTimer(); }
    // The open-file dialog answers with this path ("" = cancelled) and counts its calls.
    static std::shared_ptr<int> AnswerFirmwareDialog(TDual& d, const QString& path)
    {
        auto asked = std::make_shared<int>(0);
        d.AskFirmwarePath = [asked, path] {
            ++*asked;
            return path;
        };
        return asked;
    }
};
