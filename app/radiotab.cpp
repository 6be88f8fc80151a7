// Radio configuration: parameter read, configuration wizard, device password.
#include "TDual.h"

#include "cells.h"
#include "errors.h"
#include "labels.h"
#include "link/frame.h"
#include "radio/parameters.h"
#include "radio/password.h"
#include "radio/wizard.h"
#include "texts.h"

// ---- Parameter read ---------------------------------------------------------------------

void TDual::RequestLocalRead()
{
    // The zero arguments make a plain local read. The flag set next routes the following reply
    // into AwaitingReplyStage. The readings are cleared before that reply arrives.
    SendCommand(SelectedRadioId(), comm::code::LocalRead, 0, 0, 0);
    Transfer.awaitingReply = true;
    Status->showMessage(AwaitingReplyText);
    ClearReadings();
}

// Every reply that reaches the dispatcher while a read is outstanding ends the wait.
bool TDual::AwaitingReplyStage(const QByteArray& frame)
{
    // Only a parameter reply is decoded, but a reply with any other code still ends the wait
    // below.
    const quint8 code = comm::FrameCode(frame);
    if (radio::IsParameterReply(code))
        DecodeParameterReply(frame);
    // The flag and the status message are cleared for every reply, including one the decoder
    // rejected.
    Transfer.awaitingReply = false;
    Status->clearMessage();
    // When the step and the frame end the wizard at the radio-ID step, this returns false before
    // any step is shown or any client code is read. Otherwise it shows the current step and
    // returns true.
    if (radio::EndsAtRadioIdStep(WizardStep, frame))
        return false;
    ShowWizardStep(WizardStep);
    BlePartClick(); // the client codes of the radio, at every step
    return true;
}

void TDual::DecodeParameterReply(const QByteArray& frame)
{
    // The decoder fills problem when it returns no reading. That text goes to the log and nothing
    // on screen changes.
    QString problem;
    const std::optional<radio::ParameterReading> r = radio::DecodeParameterReply(frame, &problem);
    if (!r) {
        AddLogLine(problem);
        LogTail();
        return;
    }
    // The ID box's index is the radio ID. TID is written from the index the box actually took, not
    // from the raw reply.
    ID->setCurrentIndex(r->radioId);
    TID->setText(QString::number(ID->currentIndex()));
    // Every one of the radio::ParamRows rows gets its caption. The value column is written only
    // when the reply carries a value for that row, so a row without one keeps its earlier text.
    for (int row = 0; row < radio::ParamRows; ++row) {
        SetCellText(Param, row, 0, r->captions[row]);
        if (r->values[row])
            SetCellText(Param, row, 1, *r->values[row]);
    }
    // GravaClick chooses the step after configuring from the model kept here, and it sends the
    // serial kept here in its configure body.
    Transfer.radioModel = r->model;
    RadioSerial = r->serial;
    const QStringList serial { QString::number(r->serial[0]), QString::number(r->serial[1]),
        QString::number(r->serial[2]), QString::number(r->serial[3]) };
    ID0->setText(serial[0]);
    ID1->setText(serial[1]);
    ID2->setText(serial[2]);
    ID3->setText(serial[3]);
    // A channel beyond the list leaves the box without a selection: nothing to send.
    BCanal->setCurrentIndex(r->channel < BCanal->count() ? r->channel : -1);
    BCanal->setEnabled(r->channelSelectable);
    HBaixoConsumo->setChecked(r->lowVoltageTicked);
    HBaixoConsumo->setVisible(r->lowVoltageShown);
    // A master radio disables the configure, channel, password-mode and store controls. Any other
    // radio enables them.
    for (QWidget* control : { static_cast<QWidget*>(BConfig), static_cast<QWidget*>(BconfigCanal),
             static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
             static_cast<QWidget*>(RadioButton3), static_cast<QWidget*>(BGravaSenhaD),
             static_cast<QWidget*>(BgravaPart) })
        control->setEnabled(!r->master);
    // ABRE ARQUIVO is left as the firmware tab has it while the firmware file is in use.
    if (!FirmwareFileInUse())
        OpenFile->setEnabled(!r->master);
    // Label4 and Label6 are shown only for a master radio.
    Label4->setVisible(r->master);
    Label6->setVisible(r->master);
}

void TDual::BLeLocalClick()
{
    // The read is sent first and the step is set to RadioId right after, so the reply is handled
    // with RadioId as the current step.
    RequestLocalRead();
    WizardStep = radio::WizardStep::RadioId;
}

// ---- Configuration wizard ---------------------------------------------------------------

void TDual::ShowWizardStep(radio::WizardStep step)
{
    // A step with no display leaves every control as it was.
    const std::optional<radio::WizardDisplay> d = radio::DisplayFor(step);
    if (!d)
        return;
    GroupBox1->setVisible(d->idGroup);
    GroupBox2->setVisible(d->channelGroup);
    GroupBox5->setVisible(d->passwordGroup);
    GroupBox10->setVisible(d->partitionGroup);
    Label2->setVisible(d->startLabel);
    BLeLocal->setEnabled(d->localReadEnabled);
    NxButton2->setEnabled(d->backEnabled);
    Label3->setVisible(d->finishedLabel);
    // Label7 is moved and captioned only when it is shown. Hidden, it keeps its last place and
    // text.
    if (d->guideShown) {
        Label7->move(d->guideLeft, d->guideTop);
        SetCaption(Label7, d->guideText);
    }
    Label7->setVisible(d->guideShown);
}

void TDual::GravaClick()
{
    Transfer.lastWriteCommand = comm::code::Configure;
    // The body uses the serial from the last parameter read and the low-consumption tick. The next
    // step depends on the model from that same read.
    SendFrame(SelectedRadioId(), radio::ConfigureBody(RadioSerial, HBaixoConsumo->isChecked()));
    WizardStep = radio::StepAfterConfigure(Transfer.radioModel);
}

void TDual::BconfigCanalClick()
{
    // ChannelBody returns nothing for an index it refuses, such as -1. The error then names the
    // range 0 to ChannelCount - 1, and nothing is sent.
    const std::optional<QByteArray> body = radio::ChannelBody(BCanal->currentIndex());
    if (!body)
        throw PlatformError(
            QStringLiteral("Selecione um canal de 0 a %1").arg(radio::ChannelCount - 1));
    // The frame goes to radio::ChannelCommandRadioId, not to the radio selected in the ID box.
    SendFrame(radio::ChannelCommandRadioId, *body);
    Transfer.lastWriteCommand = comm::code::Channel;
    WizardStep = radio::WizardStep::Password;
}

void TDual::NxButton1Click()
{
    // This returns the wizard to its start. Every group and guide label is hidden, only the start
    // label is shown, local read is enabled and back is disabled.
    ClearReadings();
    for (QWidget* hidden : { static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
             static_cast<QWidget*>(GroupBox5), static_cast<QWidget*>(GroupBox10),
             static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
             static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7) })
        hidden->setVisible(false);
    Label2->setVisible(true);
    BLeLocal->setEnabled(true);
    NxButton2->setEnabled(false);
    WizardStep = radio::WizardStep::RadioId;
}

void TDual::NxButton2Click()
{
    // Going back reads the radio again. The step moves back right after the send, so the reply
    // shows the earlier step.
    RequestLocalRead();
    WizardStep = radio::StepBack(WizardStep);
}

// Leaving the ID box selects the ID typed; a text that selects no radio is refused and the
// box shows the selected ID again.
void TDual::IDChange()
{
    // An empty box is read as ID 0.
    if (ID->currentText().isEmpty())
        ID->setEditText(QStringLiteral("0"));
    const QString text = ID->currentText();
    // The ID selected before the edit is kept so the box can be restored if the text is refused.
    const QString selected = ID->itemText(ID->currentIndex());
    int id = 0;
    try {
        // An ID that radio::IsRadioId refuses, or a conversion failure raised as PlatformError,
        // puts the selected ID back in the box and rethrows.
        id = StrToInt(text);
        if (!radio::IsRadioId(id))
            throw PlatformError(radio::InvalidTypedIdText(text));
    } catch (const PlatformError&) {
        ID->setEditText(selected);
        throw;
    }
    // Item i of the box is taken to be radio ID i.
    ID->setCurrentIndex(id);
    ID->setEditText(ID->itemText(id)); // "007" reads "7"
    TID->setText(QString::number(ID->currentIndex()));
}

// ---- Device password --------------------------------------------------------------------

namespace {

// The value of a password edit, its text rewritten without leading zeros.
quint32 ReadPassword(QLineEdit* edit)
{
    const QString text = edit->text();
    // A refused text raises before the edit is rewritten, so the edit keeps what was typed.
    const int value = StrToInt(text);
    if (!radio::IsPassword(value))
        throw PlatformError(radio::InvalidPasswordText(text));
    // For example, "0042" is rewritten as "42".
    edit->setText(QString::number(value));
    return quint32(value);
}

} // namespace

void TDual::TSenhaExit()
{
    // NewPassword changes only when the text passes. A refused text leaves it as it was.
    NewPassword = ReadPassword(TSenha);
}

void TDual::ASenhaExit()
{
    OldPassword = ReadPassword(ASenha);
}

void TDual::SendPassword(radio::PasswordCommand command)
{
    // The new password is read again here, so a value typed without leaving the edit is still
    // used. OldPassword is sent as it stands.
    NewPassword = ReadPassword(TSenha);
    UserText->setText(QString());
    SendFrame(SelectedRadioId(), radio::PasswordBody(command, NewPassword, OldPassword));
    // A test leaves the wizard step and the last write command unchanged. Store and locked store
    // both move on to the partitions step.
    if (command == radio::PasswordCommand::Test)
        return;
    WizardStep = radio::WizardStep::Partitions;
    Transfer.lastWriteCommand = comm::code::Password;
}

void TDual::ShowLockButtons(radio::LockState state)
{
    const radio::LockButtons b = radio::LockButtonsFor(state);
    senha1->setEnabled(b.store);
    senha2->setEnabled(b.confirm);
    senha3->setEnabled(b.send);
    senha4->setEnabled(b.cancel);
}

void TDual::ShowPasswordMode(radio::PasswordMode mode)
{
    // The lock buttons are reset only when the layout gives a lock state.
    const radio::ModeLayout layout = radio::LayoutFor(mode);
    Label1->setVisible(layout.oldPassword);
    ASenha->setVisible(layout.oldPassword);
    BGravaSenhaD->setVisible(layout.storeNoLock);
    for (QWidget* lock : { senha1, senha2, senha3, senha4 })
        lock->setVisible(layout.lockButtons);
    BTesteSenha->setVisible(layout.testButton);
    if (layout.lockState)
        ShowLockButtons(*layout.lockState);
}

void TDual::RadioButton1Click()
{
    ShowPasswordMode(radio::PasswordMode::NoLock);
}

void TDual::RadioButton2Click()
{
    ShowPasswordMode(radio::PasswordMode::Lock);
}

void TDual::RadioButton3Click()
{
    ShowPasswordMode(radio::PasswordMode::Test);
}

void TDual::BGravaSenhaDClick()
{
    SendPassword(radio::PasswordCommand::Store);
}

void TDual::senha1Click()
{
    // The locked store is reached through the enabled states that LockButtonsFor returns: Armed,
    // then Confirmed, then senha3.
    ShowLockButtons(radio::LockState::Armed);
}

void TDual::senha2Click()
{
    ShowLockButtons(radio::LockState::Confirmed);
}

void TDual::senha3Click()
{
    // The send comes before the reset, so a refused password raises and leaves the buttons in
    // their confirmed state.
    SendPassword(radio::PasswordCommand::StoreLocked);
    ShowLockButtons(radio::LockState::Ready);
}

void TDual::senha4Click()
{
    ShowLockButtons(radio::LockState::Ready);
}

void TDual::BTesteSenhaClick()
{
    SendPassword(radio::PasswordCommand::Test);
}

void TDual::DecodePasswordReply(const QByteArray& frame)
{
    // The reply and the current step decide the caption, the next step, an optional display and
    // the log text. The step is replaced even when there is no display.
    const radio::PasswordReplyView view = radio::PasswordReplyFor(frame, WizardStep);
    SetCaption(UserText, view.caption);
    WizardStep = view.step;
    if (view.display)
        ShowWizardStep(*view.display);
    // An empty log text writes nothing.
    if (!view.log.isEmpty()) {
        AddLogLine(view.log);
        LogTail();
    }
}
