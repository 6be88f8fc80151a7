/*
 * Builds the enciphered body of the password command and reads the status byte of its reply into
 * captions, test results and the wizard's next step. PasswordBody packs the new password and a
 * second word into an eight-byte block and enciphers it with XteaEncipher under one key, or two
 * for a test. It then puts the command bytes in front. The lock-button and mode-layout functions
 * map the screen's states to the controls it enables.
 */
#include "radio/password.h"

#include "link/frame.h"
#include "radio/wizard.h"

namespace radio {

namespace {

constexpr quint32 XteaDelta = 0x9E3779B9u;
// Every reply check reads this one byte and treats a frame without it as carrying no status.
constexpr int StatusAt = 3;
constexpr quint8 StoredUnlocked = 1;
constexpr quint8 StoredLocked = 2;
constexpr quint8 MatchesUnlocked = 0x55;
constexpr quint8 MatchesLocked = 0x56;
constexpr quint8 WrongUnlocked = 0xAA;
constexpr quint8 WrongLocked = 0xAB;

// Block words are read and written big-endian, while the key words and the passwords placed in the
// block are little-endian.
quint32 BigEndian(const quint8* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void PutBigEndian(quint8* p, quint32 value)
{
    p[0] = quint8(value >> 24);
    p[1] = quint8(value >> 16);
    p[2] = quint8(value >> 8);
    p[3] = quint8(value);
}

void PutLittleEndian(quint8* p, quint32 value)
{
    p[0] = quint8(value);
    p[1] = quint8(value >> 8);
    p[2] = quint8(value >> 16);
    p[3] = quint8(value >> 24);
}

quint32 Mix(quint32 v)
{
    // The mixing step of each half-cycle: the value shifted left by 4 xor shifted right by 5, plus
    // the value itself.
    return ((v << 4) ^ (v >> 5)) + v;
}

} // namespace

const Key PasswordKey1 { 0x3c, 0x1e, 0xa0, 0x7b, 0xd2, 0x6f, 0x90, 0x0e, 0x4b, 0xc8, 0x17, 0xf3,
    0x6a, 0x2d, 0xb9, 0xe5 };
const Key PasswordKey2 { 0x9a, 0x03, 0xe7, 0x5d, 0x16, 0xc4, 0x8b, 0x72, 0xf0, 0x29, 0x6e, 0xb1,
    0xd7, 0x48, 0x05, 0xac };

void XteaEncipher(Block& block, const Key& key, int cycles)
{
    quint32 k[4];
    // Each 32-bit key word is built from four key bytes, lowest first.
    for (int i = 0; i < 4; ++i)
        k[i] = quint32(key[4 * i]) | (quint32(key[4 * i + 1]) << 8)
            | (quint32(key[4 * i + 2]) << 16) | (quint32(key[4 * i + 3]) << 24);
    quint32 y = BigEndian(block.data());
    quint32 z = BigEndian(block.data() + 4);
    quint32 sum = 0;
    for (int i = 0; i < cycles; ++i) {
        // sum starts at 0 and grows by XteaDelta each cycle; the first half uses key word sum & 3
        // before the increase, the second half (sum >> 11) & 3 after it.
        y += Mix(z) ^ (sum + k[sum & 3]);
        sum += XteaDelta;
        z += Mix(y) ^ (sum + k[(sum >> 11) & 3]);
    }
    PutBigEndian(block.data(), y);
    PutBigEndian(block.data() + 4, z);
}

QString InvalidPasswordText(const QString& text)
{
    return QStringLiteral("'%1' não é uma senha válida (até %2 dígitos)")
        .arg(text)
        .arg(PasswordDigits);
}

QByteArray PasswordBody(PasswordCommand command, quint32 password, quint32 oldPassword)
{
    const bool test = command == PasswordCommand::Test;
    Block block {};
    PutLittleEndian(block.data(), password);
    // A test sends password + 1 as the second word and enciphers twice; any other command sends
    // the old password under the first key only. The addition is unsigned, so 0xFFFFFFFF + 1 wraps
    // to 0.
    PutLittleEndian(block.data() + 4, test ? password + 1 : oldPassword);
    XteaEncipher(block, PasswordKey1);
    if (test)
        XteaEncipher(block, PasswordKey2);
    QByteArray body;
    body.reserve(2 + int(block.size()));
    body.append(char(comm::code::Password));
    body.append(char(command));
    // The body is ten bytes: the command code, the subcommand, then the eight enciphered block
    // bytes.
    body.append(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
    return body;
}

QString PasswordStatusText(const QByteArray& frame)
{
    if (frame.size() <= StatusAt)
        return QString();
    // A status byte not in the list gives an empty caption.
    switch (quint8(frame[StatusAt])) {
    case StoredUnlocked: return QStringLiteral("SENHA GRAVADA - SEM TRAVA");
    case StoredLocked: return QStringLiteral("SENHA GRAVADA - COM TRAVA");
    case MatchesUnlocked: return QStringLiteral("SENHA CONFERE - DESTRAVADA");
    case MatchesLocked: return QStringLiteral("SENHA CONFERE - TRAVADA");
    case WrongUnlocked: return QStringLiteral("SENHA ERRADA - SEM TRAVA");
    case WrongLocked: return QStringLiteral("SENHA ERRADA - TRAVADA");
    default: return QString();
    }
}

bool PasswordStored(const QByteArray& frame)
{
    if (frame.size() <= StatusAt)
        return false;
    const quint8 status = quint8(frame[StatusAt]);
    return status == StoredUnlocked || status == StoredLocked;
}

std::optional<PasswordCheck> PasswordTestResult(const QByteArray& frame)
{
    if (frame.size() <= StatusAt)
        return std::nullopt;
    switch (quint8(frame[StatusAt])) {
    // The first value says whether the password matched, the second whether the radio is locked,
    // as the status names pair them; other bytes give nothing.
    case MatchesUnlocked: return PasswordCheck { true, false };
    case MatchesLocked: return PasswordCheck { true, true };
    case WrongUnlocked: return PasswordCheck { false, false };
    case WrongLocked: return PasswordCheck { false, true };
    default: return std::nullopt;
    }
}

PasswordReplyView PasswordReplyFor(const QByteArray& frame, WizardStep step)
{
    PasswordReplyView view;
    view.caption = PasswordStatusText(frame);
    view.step = step;
    // At any step other than Partitions only the caption is set and the step stays as passed in.
    if (step != WizardStep::Partitions)
        return view;
    const bool hasStatus = frame.size() > StatusAt;
    const quint8 status = hasStatus ? quint8(frame[StatusAt]) : 0;
    if (PasswordStored(frame)) {
        view.display = WizardStep::Partitions;
        return view;
    }
    // At the Partitions step a reply that does not report a stored password sends the wizard back
    // to the Password step and logs why: the caption, else the unknown byte's value, else that no
    // status byte came.
    view.step = WizardStep::Password;
    view.display = WizardStep::Password;
    const QString why = !view.caption.isEmpty() ? view.caption
        : hasStatus ? QStringLiteral("resposta desconhecida (%1)").arg(status)
                    : QStringLiteral("resposta desconhecida");
    view.log = QStringLiteral("Senha não gravada: %1").arg(why);
    return view;
}

LockButtons LockButtonsFor(LockState state)
{
    switch (state) {
    case LockState::Ready: return { true, false, false, false };
    case LockState::Armed: return { false, true, false, true };
    case LockState::Confirmed: return { false, false, true, true };
    }
    // Reached only for a value outside the three states, giving the struct's default.
    return {};
}

ModeLayout LayoutFor(PasswordMode mode)
{
    ModeLayout layout;
    switch (mode) {
    case PasswordMode::NoLock:
        layout.storeNoLock = true;
        layout.lockState = LockState::Ready;
        break;
    // Lock mode leaves lockState as ModeLayout sets it by default.
    case PasswordMode::Lock:
        layout.oldPassword = true;
        layout.lockButtons = true;
        break;
    case PasswordMode::Test:
        layout.testButton = true;
        layout.lockState = LockState::Ready;
        break;
    }
    return layout;
}

} // namespace radio
