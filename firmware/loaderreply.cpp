#include "firmware/loaderreply.h"

#include "link/frame.h"

namespace firmware {

namespace {

// Bytes a reply must have for the offsets its decoding reads.
constexpr int DataAckLength = 7; // status at 4, address at 5 and 6
constexpr int EndResultLength = 5; // result at 4
constexpr int IdentityLength = 19; // serial number at 5..8, hardware code at 9, bank at 18
constexpr int SerialAt = 5;
constexpr int HardwareAt = 9;
constexpr int BankAt = 18;

QString DataAckText(quint8 state)
{
    switch (state) {
    case 2: return QStringLiteral(" Erro: Ack de Outro Endereço Recebido ");
    case 18: return QStringLiteral(" Erro: Endereço ROM ");
    case 4: return QStringLiteral(" Erro: Faixa de Endereço FLASH ");
    case 6: return QStringLiteral(" Erro: Gravação na Flash ");
    default: return QStringLiteral(" Outro Erro ");
    }
}

quint8 At(const QByteArray& frame, int offset)
{
    return quint8(frame[offset]);
}

} // namespace

bool WaitTakes(Wait wait, quint8 code)
{
    switch (wait) {
    case Wait::Identity:
    case Wait::ResumeIdentity:
        return code == comm::code::LocalRead || code == comm::code::RemoteRead;
    case Wait::Erase: return code == comm::code::Erase;
    case Wait::Data:
    case Wait::Owed: return code == comm::code::Data;
    case Wait::EndOfLoad: return code == comm::code::EndOfLoad;
    case Wait::None: break;
    }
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
        const int address = (At(frame, 5) << 8) | At(frame, 6);
        if (status == 0 && address == expectedAddress) {
            reply.state = loader::Accepted;
            reply.text = QStringLiteral(" OK ");
        } else {
            reply.state = quint8(status + 2);
            // Status 18 would land on the acceptance itself: the radio's error would pass for
            // a record written, and the load could end as a success.
            if (reply.state == loader::Accepted)
                reply.state = loader::OtherError;
            reply.text = DataAckText(reply.state);
        }
        return reply;
    }
    case comm::code::Erase:
        reply.state = loader::Erased;
        reply.text = QStringLiteral(" \n Memória Apagada OK ");
        return reply;
    case comm::code::EndOfLoad:
        if (length < EndResultLength)
            break;
        reply.state = loader::Answered;
        reply.radioModel = At(frame, 4);
        reply.text = QStringLiteral(" OK ");
        return reply;
    case comm::code::RemoteRead:
    case comm::code::LocalRead:
        if (length < IdentityLength)
            break;
        reply.state = loader::Answered;
        reply.radioModel = At(frame, HardwareAt);
        reply.radioVariant = At(frame, BankAt);
        reply.identity = RadioIdentity { comm::FrameRadioId(frame), At(frame, HardwareAt),
            { At(frame, SerialAt), At(frame, SerialAt + 1), At(frame, SerialAt + 2),
                At(frame, SerialAt + 3) } };
        reply.text = QStringLiteral(" OK ");
        return reply;
    default: break;
    }
    reply.complete = false;
    return reply;
}

} // namespace firmware
