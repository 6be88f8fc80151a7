/*
 * Maps each wizard step to the controls its display sets, builds the bodies of the configure and
 * channel commands, and picks the next step after CONFIGURA, on a radio-ID reply, or on VOLTA. The
 * functions keep no state: each reads its inputs and returns a value that the window then applies.
 */
#include "radio/wizard.h"

#include <limits>

#include "link/frame.h"
#include "radio/parameters.h"

namespace radio {

// Idle and Finished return at once with their own controls and no guide label. The four middle
// steps break out so they share the back button and the guide. A value below Idle, as VOLTA makes,
// reaches default and yields nothing.
std::optional<WizardDisplay> DisplayFor(WizardStep step)
{
    WizardDisplay d;
    switch (step) {
    case WizardStep::Idle:
        d.startLabel = true;
        d.localReadEnabled = true;
        return d;
    case WizardStep::RadioId:
        d.idGroup = true;
        d.guideTop = 76;
        d.guideLeft = 530;
        d.guideText = QStringLiteral("Configure o ID do rádio");
        break;
    case WizardStep::Channel:
        d.channelGroup = true;
        d.guideTop = 200;
        d.guideLeft = 520;
        d.guideText = QStringLiteral("Configure o canal do rádio");
        break;
    case WizardStep::Password:
        d.passwordGroup = true;
        d.guideTop = 260;
        d.guideLeft = 520;
        d.guideText = QStringLiteral("Configure a senha do rádio");
        break;
    case WizardStep::Partitions:
        d.partitionGroup = true;
        d.guideTop = 28;
        d.guideLeft = 510;
        d.guideText = QStringLiteral("Configure as partições do rádio");
        break;
    case WizardStep::Finished:
        d.backEnabled = true;
        d.finishedLabel = true;
        return d;
    default: return std::nullopt;
    }
    d.backEnabled = true;
    d.guideShown = true;
    return d;
}

QByteArray ConfigureBody(const std::array<quint8, 4>& serial, bool lowVoltageSuspend)
{
    // Thirteen zeroed bytes: the code at 0, the serial at 3 to 6 in its given order, 1 at byte 7
    // and the flag at 11.
    QByteArray body(13, '\0');
    body[0] = char(comm::code::Configure);
    for (int i = 0; i < 4; ++i)
        body[3 + i] = char(serial[i]);
    body[7] = 1;
    body[11] = lowVoltageSuspend ? 1 : 0;
    return body;
}

WizardStep StepAfterConfigure(int model)
{
    return model == FixedChannelHardware ? WizardStep::Password : WizardStep::Channel;
}

std::optional<QByteArray> ChannelBody(int channelIndex)
{
    // Index -1, which an empty selection gives, and any index of 80 or more give nothing.
    if (channelIndex < 0 || channelIndex >= ChannelCount)
        return std::nullopt;
    return comm::CommandBody(comm::code::Channel, quint8(channelIndex), 0, 0);
}

bool EndsAtRadioIdStep(WizardStep step, const QByteArray& frame)
{
    constexpr int MarkerAt = 3;
    return step == WizardStep::RadioId && frame.size() > MarkerAt
        && quint8(frame[MarkerAt]) == comm::code::LocalRead;
}

WizardStep StepBack(WizardStep step)
{
    const qint8 value = qint8(step);
    // Stops at -128, the lowest qint8, so the value never wraps.
    return value > std::numeric_limits<qint8>::min() ? WizardStep(value - 1) : step;
}

QString InvalidTypedIdText(const QString& text)
{
    return QStringLiteral("'%1' não é um ID de rádio válido (0 a %2)").arg(text).arg(MaxRadioId);
}

} // namespace radio
