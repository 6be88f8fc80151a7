#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace radio {

// Steps of the configuration wizard. VOLTA counts down below Idle, to values that are no
// step and change no control.
enum class WizardStep : qint8 {
    Idle = 0,
    RadioId = 1,
    Channel = 2,
    Password = 3,
    Partitions = 4,
    Finished = 5,
};

// The channel command always goes to this radio ID, whatever the ID box holds.
constexpr int ChannelCommandRadioId = 1;
constexpr int ChannelCount = 80;

// What the display of one step sets on the first tab.
struct WizardDisplay {
    bool idGroup = false; // GroupBox1
    bool channelGroup = false; // GroupBox2
    bool passwordGroup = false; // GroupBox5
    bool partitionGroup = false; // GroupBox10
    bool startLabel = false; // Label2
    bool localReadEnabled = false; // BLeLocal
    bool backEnabled = false; // NxButton2
    bool finishedLabel = false; // Label3
    bool guideShown = false; // Label7
    int guideTop = 0;
    int guideLeft = 0;
    QString guideText;
};

// The display of a step; nothing for a value that is no step (it changes no control).
std::optional<WizardDisplay> DisplayFor(WizardStep step);

// Body of the configure command (202): the serial number of the radio read, the
// low-voltage suspend flag.
QByteArray ConfigureBody(const std::array<quint8, 4>& serial, bool lowVoltageSuspend);
// Step that CONFIGURA leads to: the channel, or the password for fixed-channel hardware.
WizardStep StepAfterConfigure(int model);

// Body of the channel command (217) for an item index of the channel box; nothing when no
// channel is selected.
std::optional<QByteArray> ChannelBody(int channelIndex);

// In the radio-ID step a reply whose byte 3 is 226 is decoded and nothing more: neither the
// step's display nor the client-code read follows.
bool EndsAtRadioIdStep(WizardStep step, const QByteArray& frame);

// VOLTA: one step back; the value never wraps.
WizardStep StepBack(WizardStep step);

// Error text for a number typed in the ID box that is no radio ID.
QString InvalidTypedIdText(const QString& text);

} // namespace radio
