// Firmware files of any contents through the record reader, the check pass and the
// transfer: nothing may crash or read outside a buffer.
//
// Input: byte 0 is the radio's hardware code, byte 1 its bank and role (bit 0..1 bank, bit 2
// master, bit 3 another radio on the cable when the load resumes); the rest is the file. The
// loader answers every command at once with the state the transfer awaits, except every
// seventh data record, whose first acknowledgement is lost. The load is paused after its first
// call and resumed.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "firmware/checkpass.h"
#include "firmware/loaderreply.h"
#include "firmware/records.h"
#include "firmware/transfer.h"
#include "link/frame.h"

namespace {

class Quiet : public firmware::LogSink {
public:
    void AddLogLine(const QString&) override { }
    void AppendLog(const QString&) override { }
    void LogTail() override { }
};

class Loader : public firmware::TransferHost, public firmware::TransferState {
public:
    Loader() { ackTimeout = 1000; }
    quint8 hardware = 0;
    quint8 bank = 0;
    quint8 serialEnd = 0;
    QString position;

    void AddLogLine(const QString&) override { }
    void AppendLog(const QString&) override { }
    void LogTail() override { }
    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) override
    {
        SendFrame(radioId, comm::CommandBody(code, a1, a2, a3));
    }
    int SendFrame(int radioId, const QByteArray& body) override
    {
        const QByteArray frame = *comm::BuildFrame(radioId, body);
        target_ = radioId;
        QByteArray reply = frame.left(2);
        switch (comm::FrameCode(frame)) {
        case 226:
            reply += QByteArray(26, '\0');
            reply[2] = char(226);
            reply[8] = char(serialEnd);
            reply[9] = char(hardware);
            reply[18] = char(bank);
            break;
        case 235: {
            const bool lose = ++records_ % 7 == 0 && frame != last_;
            last_ = frame;
            if (lose)
                return int(frame.size());
            reply += QByteArray::fromHex("eb0000") + frame.mid(6, 2);
            break;
        }
        default: reply += frame.mid(2, 3); break;
        }
        reply_ = reply;
        return int(frame.size());
    }
    void WaitLoaderReply(int) override
    {
        if (firmware::TakesLoaderReply(reply_, target_, *this))
            firmware::TakeLoaderReply(reply_, *this);
        reply_.clear();
        if (loaderState == firmware::LoaderOutcome::Waiting)
            loaderState = firmware::LoaderOutcome::TimedOut;
    }
    bool LinkLost() override { return false; }
    void SetProgress(int) override { }
    QString ResumePosition() override { return position; }
    void SetResumePosition(const QString& text) override { position = text; }
    qint64 ElapsedMs() override { return 0; }
    void DrainLine(int) override { } // every reply comes at once: none is owed
    int DamagedReplies() override { return 0; }

private:
    QByteArray reply_;
    QByteArray last_;
    int records_ = 0;
    int target_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QByteArray file(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    for (const firmware::Layout layout :
        { firmware::Layout::CheckPass, firmware::Layout::Transfer }) {
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        firmware::RecordReader reader(buffer);
        firmware::Record record;
        while (reader.Next(layout, record) == firmware::ReadResult::Record) {
            (void)record.ChecksumRight();
            (void)firmware::DataCommandBody(record);
        }
    }

    Quiet log;
    quint32 total = 1;
    {
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        firmware::CheckFirmware(buffer, log, total, [] {});
    }

    Loader loader;
    loader.hardware = data[0];
    loader.bank = data[1] & 3;
    loader.firmwareTotal = total;
    const int radioId = (data[1] & 4) ? 0 : 1;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    firmware::TransferFirmware(buffer, false, radioId, loader, loader);
    // Paused, and resumed from wherever the last call stood, on the same radio or another.
    loader.phase = firmware::LoadPhase::Paused;
    loader.serialEnd = (data[1] & 8) ? 1 : 0;
    buffer.open(QIODevice::ReadOnly);
    const firmware::TransferResult result
        = firmware::TransferFirmware(buffer, true, radioId, loader, loader);
    const bool loaded = result.Loaded();
    // A load that failed says why; one that loaded has nothing to say.
    if (loaded != (result.reason == firmware::TransferReason::None)
        && result.end != firmware::TransferEnd::Paused)
        __builtin_trap();
    // Another radio on the cable gets nothing beyond the identity read.
    if (loaded && loader.serialEnd != 0 && loader.loadRadio.serial)
        __builtin_trap();
    return 0;
}
