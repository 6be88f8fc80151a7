/*
 * Turns a loader reply frame into a LoaderReply the transfer can act on. DecodeLoaderReply picks
 * the case by the frame's code, first checks that the frame is long enough for the offsets that
 * case reads, and then fills in the outcome, the log text and the values the reply carries. A
 * frame that is too short, or whose code is not listed, comes back with complete false.
 * DataAckOutcome turns a data acknowledgement's status byte into an outcome. WaitTakes says which
 * reply codes each kind of wait accepts.
 */
#include "firmware/loaderreply.h"

#include "link/frame.h"
#include "radio/parameters.h"

namespace firmware {

namespace {

// Bytes a reply must have for the offsets its decoding reads.
constexpr int DataAckLength = 7; // status at 4, address at 5 and 6
constexpr int EndResultLength = 5; // result at 4
constexpr int IdentityLength = 19; // serial number at 5..8, hardware code at 9, bank at 18
constexpr int SerialAt = 5;
constexpr int HardwareAt = 9;
constexpr int BankAt = 18;

QString DataAckText(LoaderOutcome outcome)
{
    switch (outcome) {
    case LoaderOutcome::OtherAddress:
        return QStringLiteral(" Erro: Ack de Outro Endereço Recebido ");
    case LoaderOutcome::RomAddressError: return QStringLiteral(" Erro: Endereço ROM ");
    case LoaderOutcome::FlashRangeError: return QStringLiteral(" Erro: Faixa de Endereço FLASH ");
    case LoaderOutcome::FlashWriteError: return QStringLiteral(" Erro: Gravação na Flash ");
    default: return QStringLiteral(" Outro Erro ");
    }
}

// There is no bounds check here: each caller compares the frame's length with the constant for its
// largest offset before calling.
quint8 At(const QByteArray& frame, int offset)
{
    return quint8(frame[offset]);
}

} // namespace

LoaderOutcome DataAckOutcome(quint8 status, bool awaitedAddress)
{
    switch (status) {
    // Status 0 counts as success only when the address matches. For example, status 0 carrying
    // 0x0010 while 0x0020 was awaited gives OtherAddress.
    case 0: return awaitedAddress ? LoaderOutcome::Accepted : LoaderOutcome::OtherAddress;
    case 2: return LoaderOutcome::FlashRangeError;
    case 4: return LoaderOutcome::FlashWriteError;
    case 16: return LoaderOutcome::RomAddressError;
    case 254: return LoaderOutcome::Waiting; // taken, and the wait runs on to its time-out
    default: return LoaderOutcome::OtherError;
    }
}

bool WaitTakes(Wait wait, quint8 code)
{
    switch (wait) {
    case Wait::Identity:
    // Both identity waits apply the same code test; the radio ID is not looked at here.
    case Wait::ResumeIdentity: return radio::IsParameterReply(code);
    case Wait::Erase: return code == comm::code::Erase;
    case Wait::Data:
    case Wait::Owed: return code == comm::code::Data;
    case Wait::EndOfLoad: return code == comm::code::EndOfLoad;
    case Wait::None: break;
    }
    // Wait::None, or any value outside the enum, accepts no reply.
    return false;
}

LoaderReply DecodeLoaderReply(const QByteArray& frame, int expectedAddress)
{
    LoaderReply reply;
    const qsizetype length = frame.size();
    switch (comm::FrameCode(frame)) {
    case comm::code::Data: {
        if (length < DataAckLength)
            break;
        const quint8 status = At(frame, 4);
        // The address is big-endian: bytes 0x12 then 0x34 give 0x1234, which is compared with
        // expectedAddress.
        const int address = (At(frame, 5) << 8) | At(frame, 6);
        reply.status = status;
        reply.state = DataAckOutcome(status, address == expectedAddress);
        reply.text = reply.state == LoaderOutcome::Accepted ? QStringLiteral(" OK ")
                                                            : DataAckText(reply.state);
        return reply;
    }
    case comm::code::Erase:
        // No length check is needed, because nothing past the code is read.
        reply.state = LoaderOutcome::Erased;
        reply.text = QStringLiteral(" \n Memória Apagada OK ");
        return reply;
    case comm::code::EndOfLoad:
        if (length < EndResultLength)
            break;
        reply.state = LoaderOutcome::Answered;
        // The end-of-load result goes into radioModel, where the transfer compares it with the end
        // flag it sent.
        reply.radioModel = At(frame, 4);
        reply.text = QStringLiteral(" OK ");
        return reply;
    case comm::code::RemoteRead:
    case comm::code::LocalRead:
        if (length < IdentityLength)
            break;
        reply.state = LoaderOutcome::Answered;
        reply.radioModel = At(frame, HardwareAt);
        reply.radioVariant = At(frame, BankAt);
        reply.identity = RadioIdentity { comm::FrameRadioId(frame), At(frame, HardwareAt),
            { At(frame, SerialAt), At(frame, SerialAt + 1), At(frame, SerialAt + 2),
                At(frame, SerialAt + 3) } };
        reply.text = QStringLiteral(" OK ");
        return reply;
    default: break;
    }
    // The state stays Waiting. The caller returns early on an incomplete reply, so the transfer
    // state is left unchanged.
    reply.complete = false;
    return reply;
}

} // namespace firmware
