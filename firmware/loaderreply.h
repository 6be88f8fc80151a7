#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace firmware {

// The outcome of the current wait for a loader reply. The numbers are fixed: the window's
// probes and the decoder's tables compare them.
enum class LoaderOutcome : quint8 {
    Waiting = 0,
    Answered = 1, // identity (212/226) or end-of-load result (234)
    OtherAddress = 2, // status 0, for an address other than the one awaited
    OtherError = 3, // any status without a meaning of its own
    FlashRangeError = 4, // status 2
    TimedOut = 5,
    FlashWriteError = 6, // status 4
    Erased = 10,
    RomAddressError = 18, // status 16
    Accepted = 20, // data record acknowledged at the awaited address
};

// A data acknowledgement's outcome from its status byte and whether it carries the address
// awaited.
LoaderOutcome DataAckOutcome(quint8 status, bool awaitedAddress);

// A well-formed acknowledgement of a data command: seven bytes and the CRC.
constexpr int DataAckFrameLength = 9;

// The wait of the loader in progress: each takes only its own reply, and any other goes on
// through the rest of the dispatcher.
enum class Wait : quint8 {
    None,
    Identity, // 212 or 226 from the radio being loaded
    ResumeIdentity, // 212 or 226 from whichever radio is on the cable
    Erase, // 233
    Data, // 235
    EndOfLoad, // 234
    // After a record that needed more than one attempt: 235 still owed to an earlier attempt,
    // taken and dropped, so that it never passes for the next record's acknowledgement.
    Owed,
};

// Whether a reply with this code is the one the wait takes.
bool WaitTakes(Wait wait, quint8 code);

// The radio a parameter reply (212/226) comes from.
struct RadioIdentity {
    int id = 0;
    quint8 hardware = 0; // hardware-version code
    std::array<quint8, 4> serial {};
};

// What a loader reply means for the transfer.
struct LoaderReply {
    bool complete = true; // false: too short for the bytes its code carries, not decoded
    LoaderOutcome state = LoaderOutcome::Waiting;
    std::optional<quint8> status; // a data acknowledgement's status byte
    std::optional<int> radioModel; // hardware code (212/226) or end-of-load result (234)
    std::optional<int> radioVariant; // memory bank (212/226)
    std::optional<RadioIdentity> identity; // 212/226
    QString text; // appended to the log
};

// Decodes a reply with code 235, 233, 234, 212 or 226 of the radio being loaded.
// expectedAddress is the address the acknowledgement of the last data command must carry.
LoaderReply DecodeLoaderReply(const QByteArray& frame, int expectedAddress);

} // namespace firmware
