// Site profiles without a radio: the file's keys and their checks, the file qx284 profile
// writes, and how qx284 configure turns a profile and the radio as read into the wizard's
// writes and compares the radio read back.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "cli/profile.h"
#include "cli/profileplan.h"
#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

using cli::Profile;

namespace {

// The issue's example, as a technician writes it.
const char* const Example
    = "[radio]\nchannel=12\nlow_voltage=false\n"
      "[password]\npassword=1234\nlock=false\nold_password=\n"
      "[partitions]\ncode0=1234\ncode1=12B\n; code2 .. code8, empty for none\n"
      "events_partition=3\ncommunication_type=6\ninput1_event=130\n"
      "input1_invert=false\ninput2_event=401\ninput2_invert=true\n";

// The keys a profile gives, in the file's order, as "key=value".
QString Describe(const Profile& p)
{
    // Each key becomes "key=value" in the order the profile file lists its keys, so the rows can
    // compare one line of text, and a key the profile does not hold is simply absent.
    QStringList keys;
    const auto add = [&keys](const QString& key, const QString& value) {
        keys << key + QLatin1Char('=') + value;
    };
    if (p.channel)
        add("channel", QString::number(*p.channel));
    if (p.lowVoltage)
        add("low_voltage", cli::BoolText(*p.lowVoltage));
    // The lock flag and old password are emitted only beside a password, and the old password as a
    // plain number, so an empty old_password reads back as "old_password=0", as the example row
    // shows.
    if (p.password) {
        add("password", QString::number(*p.password));
        add("lock", cli::BoolText(p.lock));
        add("old_password", QString::number(p.oldPassword));
    }
    // A code that is present but empty still prints, as "code3=", so a code given empty stays
    // apart from a code not given at all.
    for (int k = 0; k < partitions::PartitionCount; ++k)
        if (p.codes[size_t(k)])
            add(cli::CodeKey(k), *p.codes[size_t(k)]);
    if (p.eventsPartition)
        add("events_partition", QString::number(*p.eventsPartition));
    if (p.communicationType)
        add("communication_type", QString::number(*p.communicationType));
    for (int pin = 0; pin < 2; ++pin) {
        if (p.inputEvent[size_t(pin)])
            add(cli::InputEventKey(pin), QString::number(*p.inputEvent[size_t(pin)]));
        if (p.inputInvert[size_t(pin)])
            add(cli::InputInvertKey(pin), cli::BoolText(*p.inputInvert[size_t(pin)]));
    }
    // Joined with single spaces, so a profile with no keys gives the empty string that the
    // "nothing" and "comments alone" rows expect.
    return keys.join(QLatin1Char(' '));
}

// Reads text as a profile file: the profile, or nothing and the errors without the folder.
std::optional<Profile> Parse(const QByteArray& text, QStringList* errors = nullptr)
{
    // The number keeps growing for the whole run (p1.ini, p2.ini, …), which is why refused() turns
    // every such name back into "p.ini" before it compares.
    static int files = 0; // a file of its own each time: QSettings keeps what it has read
    // The folder and the file go away when Parse returns, so ReadProfile must finish reading
    // before then.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p%1.ini").arg(++files));
    QFile file(path);
    // A failed open or a short write gives no profile and no error lines, which ReadText would
    // show as "error: " with nothing after it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return std::nullopt;
    file.close();
    std::optional<Profile> profile = cli::ReadProfile(path, errors);
    // The error lines name the file by its full path; the folder is cut off so that the expected
    // messages begin with the file's own name.
    if (errors)
        errors->replaceInStrings(dir.path() + QLatin1Char('/'), QString());
    return profile;
}

// The profile's description, or "error: " and its lines.
QString ReadText(const QByteArray& text)
{
    QStringList errors;
    const std::optional<Profile> profile = Parse(text, &errors);
    // On failure the first error shares its line with "error: ", and each further error takes a
    // line of its own.
    return profile ? Describe(*profile)
                   : QStringLiteral("error: ") + errors.join(QLatin1Char('\n'));
}

Profile ProfileOf(const QByteArray& text)
{
    // A text that does not read gives a default Profile, the same as an empty file would.
    return Parse(text).value_or(Profile {});
}

// A radio of the simulator as the tool reads it: its parameters and its client codes.
struct Read {
    // What the tool takes from a radio before configuring it: the decoded parameter reply and the
    // decoded client-code reply.
    radio::ParameterReading reading;
    partitions::ClientCodeReply codes;
};
Read ReadOf(const radiosim::RadioState& state)
{
    // A fresh model for each call, with the given state copied in, so one read never sees
    // another's frames.
    radiosim::RadioModel model;
    model.state = state;
    // Request 226 is the parameter read; the reply is decoded the way a worker decodes it, and
    // both results are dereferenced without a check.
    return { *radio::DecodeParameterReply(model.ParameterReply(226), nullptr),
        *partitions::DecodeClientCodes(model.ClientCodeReply()) };
}

// The radio of these tests: radio 1 in the extended format with the input events, two codes.
radiosim::RadioState Extended()
{
    radiosim::RadioState state;
    // 0x56 is this file's extended format with the input events; the rows set 0x55 and 0x57 for
    // extended replies without them, and 0x00 for the basic format.
    state.clientFormat = 0x56;
    state.clientCodes[0] = QByteArray("1234");
    // Partition 1 holds "7" followed by three zero bytes, which the grid shows as "   7" of spaces
    // and which a client-code write keeps byte for byte as 37000000.
    state.clientCodes[1] = QByteArray("7\0\0\0", 4);
    return state;
}

radiosim::RadioState Basic()
{
    radiosim::RadioState state = Extended();
    // The same codes as Extended(), with only the reply format switched to basic.
    state.clientFormat = 0x00;
    return state;
}

using StateChange = std::function<void(radiosim::RadioState&)>;

} // namespace

// The change is registered as a metatype so that the data columns can hold it; each row's function
// edits an Extended() state before the radio is read.
Q_DECLARE_METATYPE(StateChange)

class tst_Profile : public QObject {
    Q_OBJECT

private slots:
    // Keys as a technician types them; a key left out is not in the profile.
    void read_data()
    {
        // The text is raw bytes rather than a QString, so Latin-1 letters, control bytes and zero
        // bytes reach the file unchanged.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("profile");
        QTest::newRow("the example")
            << QByteArray(Example)
            << "channel=12 low_voltage=false password=1234 lock=false old_password=0 code0=1234 "
               "code1=12B events_partition=3 communication_type=6 input1_event=130 "
               "input1_invert=false input2_event=401 input2_invert=true";
        QTest::newRow("nothing") << QByteArray() << "";
        QTest::newRow("comments alone")
            << QByteArray("; a profile to fill\n[radio]\n; later\n") << "";
        // Worked through: "007" gives 7, "0012" gives 12, TRUE gives true, the quotes around "a1"
        // go and it becomes A1, "  12b  " is trimmed to 12B, and "; the mesh" after a value is
        // dropped.
        QTest::newRow("as typed: small letters, leading zeros, TRUE, quotes, a comment after")
            << QByteArray("[radio]\nchannel=007 ; the mesh\nlow_voltage=TRUE\n[password]\n"
                          "password=0012\n[partitions]\ncode0=\"a1\"\ncode1=  12b  \n")
            << "channel=7 low_voltage=true password=12 lock=false old_password=0 code0=A1 "
               "code1=12B";
        // All three keys left empty: no password, and so no lock or old_password either, even
        // though lock=false was typed.
        QTest::newRow("empty password entries: no password")
            << QByteArray("[password]\npassword=\nlock=false\nold_password=\n") << "";
        QTest::newRow("an empty code is no code")
            << QByteArray("[partitions]\ncode3=\n") << "code3=";
        // 999999999 has nine digits, the most a password may have.
        QTest::newRow("with lock and the old password")
            << QByteArray("[password]\npassword=999999999\nlock=true\nold_password=42\n")
            << "password=999999999 lock=true old_password=42";
        // Each range at one of its ends: channel 0, partition 8, type 10, and events 100 and 999.
        QTest::newRow("the edges of the ranges")
            << QByteArray("[radio]\nchannel=0\n[partitions]\nevents_partition=8\n"
                          "communication_type=10\ninput1_event=100\ninput2_event=999\n")
            << "channel=0 events_partition=8 communication_type=10 input1_event=100 "
               "input2_event=999";
        // The bytes \xe3 and \xe9 are not valid UTF-8; inside a comment they must not stop the
        // file from being read.
        QTest::newRow("a comment in Latin-1, as an older Windows editor saves it")
            << QByteArray("[radio]\n; canal da obra S\xe3o Jos\xe9\nchannel=5\n") << "channel=5";
        // 799 lies just below the refused band of 800 to 899, and 900 just above it; both are kept
        // as typed, while 850 is refused below.
        QTest::newRow("799 and 900 stay as typed")
            << QByteArray("[partitions]\ninput1_event=799\ninput2_event=900\n")
            << "input1_event=799 input2_event=900";
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QTEST(ReadText(text), "profile");
    }

    // Every bad value is named with its file, its key and what the key takes; every one of
    // them is told, in the file's order.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("errors");
        // Message endings shared by several rows; each error line is "file: [section] key="value":
        // " followed by one of these.
        const QString code = "código de até 4 caracteres, de 0 a 9 e de A a F, ou vazio";
        const QString event = "evento de 100 a 999, menos de 800 a 899 (que a janela grava "
                              "como 900)";
        const QString password = "senha de até 9 dígitos, ou vazio para nenhuma";
        QTest::newRow("a character the grid refuses") << QByteArray(
            "[partitions]\ncode0=12G\n") << "error: p.ini: [partitions] code0=\"12G\": " + code;
        QTest::newRow("five characters") << QByteArray("[partitions]\ncode8=12345\n")
                                         << "error: p.ini: [partitions] code8=\"12345\": " + code;
        // Both bad codes are reported, each on its own line; only the first line carries "error:
        // ".
        QTest::newRow("a space inside, a comma")
            << QByteArray("[partitions]\ncode1=1 2\ncode2=1,2\n")
            << "error: p.ini: [partitions] code1=\"1 2\": " + code
                + "\np.ini: [partitions] code2=\"1,2\": " + code;
        // 99 and 1000 lie just outside the range of 100 to 999.
        QTest::newRow("events below 100, above 999, from 800 to 899")
            << QByteArray("[partitions]\ninput1_event=99\ninput2_event=1000\n")
            << "error: p.ini: [partitions] input1_event=\"99\": " + event
                + "\np.ini: [partitions] input2_event=\"1000\": " + event;
        QTest::newRow("850") << QByteArray("[partitions]\ninput2_event=850\n")
                             << "error: p.ini: [partitions] input2_event=\"850\": " + event;
        // 80 is one past the top channel, 79.
        QTest::newRow("channel 80") << QByteArray("[radio]\nchannel=80\n")
                                    << "error: p.ini: [radio] channel=\"80\": canal de 0 a 79";
        // A sign is refused, even though +5 would be in range.
        QTest::newRow("channel with a sign") << QByteArray(
            "[radio]\nchannel=+5\n") << "error: p.ini: [radio] channel=\"+5\": canal de 0 a 79";
        // An empty channel is an error, unlike an empty code or password, which both mean none.
        QTest::newRow("channel left empty") << QByteArray(
            "[radio]\nchannel=\n") << "error: p.ini: [radio] channel=\"\": canal de 0 a 79";
        QTest::newRow("communication types 0 and 11")
            << QByteArray("[partitions]\ncommunication_type=11\n")
            << "error: p.ini: [partitions] communication_type=\"11\": tipo de comunicação de 1 "
               "a 10";
        QTest::newRow("communication type 0")
            << QByteArray("[partitions]\ncommunication_type=0\n")
            << "error: p.ini: [partitions] communication_type=\"0\": tipo de comunicação de 1 a "
               "10";
        QTest::newRow("events partition 9")
            << QByteArray("[partitions]\nevents_partition=9\n")
            << "error: p.ini: [partitions] events_partition=\"9\": partição de 0 a 8";
        // Flags accept true or false in any letter case (TRUE was read above), but not "yes" or
        // "1".
        QTest::newRow("a flag that is no flag")
            << QByteArray("[radio]\nlow_voltage=yes\n[partitions]\ninput1_invert=1\n")
            << "error: p.ini: [radio] low_voltage=\"yes\": true ou false\n"
               "p.ini: [partitions] input1_invert=\"1\": true ou false";
        QTest::newRow("ten digits, a letter")
            << QByteArray("[password]\npassword=1234567890\nold_password=12a\n")
            << "error: p.ini: [password] password=\"1234567890\": " + password
                + "\np.ini: [password] old_password=\"12a\": " + password;
        // lock=true without a password is refused, while lock=false with an empty password was
        // accepted in "empty password entries".
        QTest::newRow("a lock or an old password without a password")
            << QByteArray("[password]\npassword=\nlock=true\nold_password=5\n")
            << "error: p.ini: [password] lock=\"true\": sem password não há senha a travar\n"
               "p.ini: [password] old_password=\"5\": sem password não há senha a gravar";
        // Keys under an unknown section get no messages of their own: code0 under [partition] is
        // not reported.
        QTest::newRow("a misspelt key, a section unknown, a key outside the sections")
            << QByteArray("chanel=5\n[radio]\nchanel=5\n[partition]\ncode0=1\n")
            << "error: p.ini: chanel: chave fora das seções [radio], [password] e [partitions]\n"
               "p.ini: [partition]: seção desconhecida (radio, password ou partitions)\n"
               "p.ini: [radio] chanel: chave desconhecida (channel, low_voltage)";
        QTest::newRow("control characters, as a binary file has them")
            << QByteArray("\x01\x02=5\n[radio]\nchannel=\x1b[2J\n")
            << "error: p.ini: [radio] channel=\"?[2J\": canal de 0 a 79\n"
               "p.ini: ??: chave fora das seções [radio], [password] e [partitions]";
        // The length is given explicitly because the literal holds zero bytes, and a plain char
        // pointer would end at the first of them.
        const QByteArray elfHead("\177ELF\2\1\1\0\0\0", 10);
        // A zero byte anywhere makes the whole file refused, even after a valid line.
        QTest::newRow("a binary file: a zero byte") << QByteArray("[radio]\nchannel=5\n") + elfHead
                                                    << "error: p.ini: não é um arquivo de texto";
        // 64 × 1024 semicolons plus a newline make 65537 bytes, one past the 64 KiB limit.
        QTest::newRow("more than a profile could be")
            << QByteArray(64 * 1024, ';') + "\n"
            << "error: p.ini: grande demais para um perfil (até 64 KiB)";
        QTest::newRow("not an INI file")
            << QByteArray("[radio\nchannel=5\n")
            << "error: p.ini: não é um arquivo INI (uma seção sem \"]\", uma aspa sem par?)";
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QString errors = ReadText(text);
        // The file's number depends on how many profiles Parse has already written, so it is
        // replaced before the comparison.
        errors.replace(QRegularExpression(QStringLiteral("p\\d+\\.ini")), QStringLiteral("p.ini"));
        QTEST(errors, "errors");
    }

    void unreadable()
    {
        QStringList errors;
        // The message ends with the system's own text for the failed open.
        QVERIFY(!cli::ReadProfile(QStringLiteral("/nonexistent/obra.ini"), &errors));
        QCOMPARE(errors,
            QStringList { "/nonexistent/obra.ini: não foi possível ler o perfil: No such file or "
                          "directory" });
        // A device read as an empty profile before, which configures the ID alone; opening a
        // pipe waited for a writer.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("obra.ini");
        // mkfifo returns 0 when it has made the pipe; the pipe is created inside the temporary
        // folder, so it goes away with it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString& path : { QStringLiteral("/dev/zero"), fifo }) {
            // The same list is reused on each pass, and the comparison expects one line, so
            // ReadProfile must replace what the list held rather than add to it.
            QVERIFY(!cli::ReadProfile(path, &errors));
            QCOMPARE(errors, QStringList { path + ": não é um arquivo comum" });
        }
    }

    // The file qx284 profile writes reads back as the radio's settings; what it cannot read
    // from the radio stays out.
    void writtenReadsBack_data()
    {
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QString>("profile");
        // inputPin1 = 0x8000 | 222 reads back as input1_event=222 with input1_invert=true. code1,
        // the radio's "7" with zero bytes, cannot be typed as a profile code and is left out,
        // while empty codes are written as "code2=" and so on.
        QTest::newRow("extended, with the inputs")
            << StateChange([](radiosim::RadioState& s) {
                   s.channel = 12;
                   s.lowVoltage = true;
                   s.communicationType = 6;
                   s.eventsPartition = 3;
                   s.inputPin1 = 0x8000 | 222;
               })
            << "channel=12 low_voltage=true code0=1234 code2= code3= code4= code5= "
               "code6= code7= code8= events_partition=3 communication_type=6 input1_event=222 "
               "input1_invert=true input2_event=401 input2_invert=true";
        // What configure would write otherwise than the radio holds: "7" is sent as "0007",
        // the window shows type 0 as 2, partition 9 as 0; events the grid refuses.
        QTest::newRow("extended, values a profile cannot hold")
            << StateChange([](radiosim::RadioState& s) {
                   // Each value a profile cannot hold drops its key: channel 80, type 0, partition
                   // 9 and the events 850 and 1000; only the invert flags remain, and "1*2#" comes
                   // out as 1B2C.
                   s.channel = 80;
                   s.communicationType = 0;
                   s.eventsPartition = 9;
                   s.inputPin1 = 850;
                   s.inputPin2 = 0x8000 | 1000;
                   s.clientCodes[2] = QByteArray("1*2#");
               })
            << "low_voltage=false code0=1234 code2=1B2C code3= code4= code5= code6= code7= "
               "code8= input1_invert=false input2_invert=true";
        // Events 0 and 99 are below 100, so both event keys go, while their invert flags stay.
        QTest::newRow("extended, input event 0 and 99")
            << StateChange([](radiosim::RadioState& s) {
                   s.inputPin1 = 0;
                   s.inputPin2 = 99;
               })
            << "channel=1 low_voltage=false code0=1234 code2= code3= code4= code5= code6= "
               "code7= code8= events_partition=0 communication_type=1 input1_invert=false "
               "input2_invert=false";
        // Its reporting settings would be written with input events it does not report.
        QTest::newRow("extended without the inputs, a type the list lacks")
            << StateChange([](radiosim::RadioState& s) {
                   // With the 0x55 format the reply has no inputs, so none of the reporting keys
                   // is written.
                   s.clientFormat = 0x55;
                   s.communicationType = 12;
               })
            << "channel=1 low_voltage=false code0=1234 code2= code3= code4= code5= "
               "code6= code7= code8=";
        QTest::newRow("extended, inputs left untold (0x57)")
            << StateChange([](radiosim::RadioState& s) { s.clientFormat = 0x57; })
            << "channel=1 low_voltage=false code0=1234 code2= code3= code4= code5= "
               "code6= code7= code8=";
        // Hardware 21 (named LUXAR_v8 915M in the conflicts rows) has no channel choice, so no
        // channel key is written.
        QTest::newRow("hardware without a channel choice")
            << StateChange([](radiosim::RadioState& s) { s.hardware = 21; })
            << "low_voltage=false code0=1234 code2= code3= code4= code5= code6= code7= code8= "
               "events_partition=0 communication_type=1 input1_event=130 input1_invert=false "
               "input2_event=401 input2_invert=true";
        // Basic format: only partition 0's code is written, and firmware 4 has no low-voltage
        // option, so that key is left out as well.
        QTest::newRow("basic, a code that cannot be typed, no low-voltage option") << StateChange(
            [](radiosim::RadioState& s) {
                s.clientFormat = 0x00;
                s.firmwareVersion = 4;
                s.clientCodes[2] = QByteArray("1*2#");
                s.clientCodes[3] = QByteArray("1 2\0", 4);
            }) << "channel=1 code0=1234";
        // With partition 0's code untypeable, a basic radio gives no code key at all.
        QTest::newRow("basic, partition 0 untypeable") << StateChange([](radiosim::RadioState& s) {
            s.clientFormat = 0x00;
            s.clientCodes[0] = QByteArray("12\0\0", 4);
        }) << "channel=1 low_voltage=false";
    }
    void writtenReadsBack()
    {
        QFETCH(StateChange, change);
        radiosim::RadioState state = Extended();
        change(state);
        const Read read = ReadOf(state);
        // The written text goes back through the same reader a technician's file goes through, so
        // the comparison is of what configure would read.
        QTEST(ReadText(cli::ProfileText(read.reading, read.codes).toUtf8()), "profile");
    }

    // Nothing goes to a radio that the profile asks for what the window could not give it.
    void conflicts_data()
    {
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QByteArray>("text");
        // Stands for --low-voltage given on the command line.
        QTest::addColumn<bool>("commandLine"); // --low-voltage
        QTest::addColumn<QString>("conflicts");
        const StateChange extended = [](radiosim::RadioState&) {};
        const StateChange basic = [](radiosim::RadioState& s) { s.clientFormat = 0; };
        const StateChange noOption = [](radiosim::RadioState& s) { s.firmwareVersion = 4; };
        QTest::newRow("the example, extended") << extended << QByteArray(Example) << false << "";
        // Asking firmware 4 for low voltage is a conflict only when the value is true; the row "no
        // low voltage…" with false gives none.
        QTest::newRow("low voltage asked of firmware without it")
            << noOption << QByteArray("[radio]\nlow_voltage=true\n") << false
            << "low_voltage: o rádio (firmware 4r11) não tem a suspensão com tensão abaixo de "
               "9,5V";
        QTest::newRow("--low-voltage of firmware without it")
            << noOption << QByteArray() << true
            << "low_voltage: o rádio (firmware 4r11) não tem a suspensão com tensão abaixo de "
               "9,5V";
        QTest::newRow("no low voltage of firmware without it")
            << noOption << QByteArray("[radio]\nlow_voltage=false\n") << false << "";
        QTest::newRow("basic: channel, password, partition 0")
            << basic
            << QByteArray("[radio]\nchannel=3\n[password]\npassword=1\n[partitions]\ncode0=9\n")
            << false << "";
        // Several keys refused for one reason share a single line, named with commas.
        QTest::newRow("basic: the reporting settings")
            << basic << QByteArray("[partitions]\ncommunication_type=2\ninput2_invert=false\n")
            << false
            << "communication_type, input2_invert: o rádio responde no formato básico, sem esses "
               "ajustes";
        // Each refused code gets its own line, quoting the radio's code as the grid shows it: "7"
        // with zero bytes as "   7", and an empty code as four spaces.
        QTest::newRow("basic: another partition's code")
            << basic << QByteArray("[partitions]\ncode1=8\ncode2=5\n") << false
            << "code1: no formato básico só a partição 0 recebe código (o rádio tem \"   7\")\n"
               "code2: no formato básico só a partição 0 recebe código (o rádio tem \"    \")";
        QTest::newRow("a channel for hardware without the choice")
            << StateChange([](radiosim::RadioState& s) { s.hardware = 21; })
            << QByteArray("[radio]\nchannel=12\n") << false
            << "channel: LUXAR_v8 915M não tem escolha de canal (o rádio tem o canal 1)";
        // Giving the channel the radio already has is no conflict, even without a channel choice.
        QTest::newRow("the channel it has, without the choice")
            << StateChange([](radiosim::RadioState& s) { s.hardware = 21; })
            << QByteArray("[radio]\nchannel=1\n") << false << "";
        QTest::newRow("inputs the radio does not report (0x55)")
            << StateChange([](radiosim::RadioState& s) { s.clientFormat = 0x55; })
            << QByteArray("[partitions]\ncode0=1\ninput1_event=222\n") << false
            << "input1_event: o rádio não informa os eventos das entradas, que a gravação desses "
               "ajustes trocaria sem conferência";
        // With 0x57, writing the type or the partition would also write input events the radio did
        // not report.
        QTest::newRow("a type written with inputs it does not report (0x57)")
            << StateChange([](radiosim::RadioState& s) { s.clientFormat = 0x57; })
            << QByteArray("[partitions]\nevents_partition=2\ncommunication_type=3\n") << false
            << "events_partition, communication_type: o rádio não informa os eventos das "
               "entradas, que a gravação desses ajustes trocaria sem conferência";
        QTest::newRow("codes alone, inputs not reported (0x57)")
            << StateChange([](radiosim::RadioState& s) { s.clientFormat = 0x57; })
            << QByteArray("[partitions]\ncode0=1\n") << false << "";
        // Codes equal to what a basic radio holds raise no conflict: code1=7 matches "   7", and
        // an empty code2 matches the blanks.
        QTest::newRow("basic: the codes as the radio has them")
            << basic << QByteArray("[partitions]\ncode0=1\ncode1=7\ncode2=\n") << false << "";
    }
    void conflicts()
    {
        QFETCH(StateChange, change);
        QFETCH(QByteArray, text);
        QFETCH(bool, commandLine);
        radiosim::RadioState state = Extended();
        change(state);
        const Read read = ReadOf(state);
        const Profile profile = ProfileOf(text);
        // The flag is worked out first and passed in, so --low-voltage reaches the conflict check
        // only through it.
        const bool lowVoltage = cli::LowVoltageFor(profile, read.reading, commandLine);
        QTEST(cli::ProfileConflicts(profile, read.reading, read.codes, lowVoltage)
                  .join(QLatin1Char('\n')),
            "conflicts");
    }

    // GRAVA COD CLIENTE's frame: the profile's keys over what the radio holds, byte for byte
    // (its "7" with zero bytes is not the grid's "   7" of spaces); mode 1 with the codes alone
    // for the basic format and for a radio that does not report its inputs, mode 16 with the
    // reporting settings otherwise.
    void clientCodeWrite_data()
    {
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QByteArray>("text");
        // The spaces only group the fields; QByteArray::fromHex skips characters that are not hex
        // digits.
        QTest::addColumn<QByteArray>("body"); // hex, "" when nothing is written
        const StateChange extended = [](radiosim::RadioState&) {};
        QTest::newRow("no [partitions] key: nothing written")
            << extended << QByteArray("[radio]\nchannel=3\n") << QByteArray();
        // Worked through: the second byte, 10 hex, is mode 16; "1234" stays as read; code1=12B
        // goes as "012B" (30313242); an empty code2 goes as zeros; then type 06, partition 03, and
        // the inputs as little-endian pairs with 0x8000 as the invert flag, input2 first: 222
        // keeps its invert (de80), and input1 stays 130 (8200).
        QTest::newRow("extended: a code and the reporting settings over the read")
            << extended
            << QByteArray("[partitions]\ncode1=12B\ncode2=\ncommunication_type=6\n"
                          "events_partition=3\ninput2_event=222\n")
            << QByteArray("cb10 31323334 30313242 00000000 00000000 00000000 00000000 00000000 "
                          "00000000 00000000 06 03 de80 8200");
        // input1 keeps its event 300 (0x12C) and gains the invert flag, giving 0x812C, sent as
        // 2c81; input2 stays 401 inverted, sent as 9181.
        QTest::newRow("extended: one input flag, the rest as read")
            << StateChange([](radiosim::RadioState& s) {
                   s.communicationType = 5;
                   s.eventsPartition = 8;
                   s.inputPin1 = 300;
               })
            << QByteArray("[partitions]\ninput1_invert=true\n")
            << QByteArray("cb10 31323334 37000000 00000000 00000000 00000000 00000000 00000000 "
                          "00000000 00000000 05 08 9181 2c81");
        // code0=1 goes as "0001", and type 12 goes back as 0c, unchanged.
        QTest::newRow("extended: a type the list lacks is written back as it came")
            << StateChange([](radiosim::RadioState& s) { s.communicationType = 12; })
            << QByteArray("[partitions]\ncode0=1\n")
            << QByteArray("cb10 30303031 37000000 00000000 00000000 00000000 00000000 00000000 "
                          "00000000 00000000 0c 00 9181 8200");
        QTest::newRow("extended: type 0 and partition 9 kept, not as the grid shows them")
            << StateChange([](radiosim::RadioState& s) {
                   s.communicationType = 0;
                   s.eventsPartition = 9;
               })
            << QByteArray("[partitions]\ncode0=1\n")
            << QByteArray("cb10 30303031 37000000 00000000 00000000 00000000 00000000 00000000 "
                          "00000000 00000000 00 09 9181 8200");
        // 0x57 gives mode 1: nine codes of four bytes each and no reporting settings, with code2=9
        // sent as "0009".
        QTest::newRow("extended without the inputs: the codes alone")
            << StateChange([](radiosim::RadioState& s) { s.clientFormat = 0x57; })
            << QByteArray("[partitions]\ncode2=9\n")
            << QByteArray("cb01 31323334 37000000 30303039 00000000 00000000 00000000 00000000 "
                          "00000000 00000000");
        // Basic format: only partition 0 takes the profile's code, "0012". code1=7 in the profile
        // leaves the held 37000000 in place, and "1*2#" is kept as 312a3223.
        QTest::newRow("basic: partition 0, the others as held")
            << StateChange([](radiosim::RadioState& s) {
                   s.clientFormat = 0;
                   s.clientCodes[3] = QByteArray("1*2#");
               })
            << QByteArray("[partitions]\ncode0=12\ncode1=7\n")
            << QByteArray("cb01 30303132 37000000 00000000 312a3223 00000000 00000000 00000000 "
                          "00000000 00000000");
    }
    void clientCodeWrite()
    {
        QFETCH(StateChange, change);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, body);
        radiosim::RadioState state = Extended();
        change(state);
        const std::optional<cli::ClientCodeWrite> write
            = cli::ClientCodesFor(ProfileOf(text), ReadOf(state).codes);
        // Both sides are compared as hex text, so a mismatch prints bytes that can be read, and an
        // absent write compares as empty.
        QCOMPARE(write ? write->body.toHex() : QByteArray(), QByteArray::fromHex(body).toHex());
    }

    // The radio read back against what it was to hold: each setting that differs, by its key.
    void differences_data()
    {
        QTest::addColumn<QByteArray>("text"); // the profile written into the radio as read
        QTest::addColumn<StateChange>("after"); // what the radio holds when read back
        QTest::addColumn<QString>("differences");
        const QByteArray all = "[radio]\nchannel=12\nlow_voltage=true\n[partitions]\ncode0=12B\n"
                               "communication_type=6\nevents_partition=3\ninput1_event=222\n";
        // The radio as it would be after the profile was taken in full; "012B" is the profile's
        // 12B as sent.
        const StateChange configured = [](radiosim::RadioState& s) {
            s.id = 7;
            s.channel = 12;
            s.lowVoltage = true;
            s.clientCodes[0] = "012B";
            s.communicationType = 6;
            s.eventsPartition = 3;
            s.inputPin1 = 222;
        };
        // Runs the full configuration first and the row's own change after it, so each row differs
        // from a correct radio only by what it lists.
        const auto also = [configured](const StateChange& more) {
            return StateChange([configured, more](radiosim::RadioState& s) {
                configured(s);
                more(s);
            });
        };
        QTest::newRow("as the profile says") << all << configured << "";
        QTest::newRow("ID, channel, low voltage")
            << all << also([](radiosim::RadioState& s) {
                   s.id = 1;
                   s.channel = 5;
                   s.lowVoltage = false;
               })
            << "id: perfil 7, rádio 1\nchannel: perfil 12, rádio 5\n"
               "low_voltage: perfil true, rádio false";
        // The profile's "012B" is set against the grid's " 12B", and the expected code1, the held
        // "   7", against "   8".
        QTest::newRow("codes as the grid shows them") << all << also([](radiosim::RadioState& s) {
            s.clientCodes[0] = "12B\0";
            s.clientCodes[1] = "8\0\0\0";
        }) << "code0: perfil \"012B\", rádio \" 12B\"\ncode1: perfil \"   7\", rádio \"   8\"";
        QTest::newRow("reporting settings and inputs")
            << all << also([](radiosim::RadioState& s) {
                   s.communicationType = 1;
                   s.eventsPartition = 0;
                   // 0x8000 | 223 makes two differences: the event, 223 against 222, and the
                   // invert flag, true against false.
                   s.inputPin1 = 0x8000 | 223;
               })
            << "events_partition: perfil 3, rádio 0\ncommunication_type: perfil 6, rádio 1\n"
               "input1_event: perfil 222, rádio 223\ninput1_invert: perfil false, rádio true";
        // The grid's defaults are not what the radio holds.
        QTest::newRow("inputs not in the reply (0x55)")
            << all << also([](radiosim::RadioState& s) { s.clientFormat = 0x55; })
            << "input1_event: perfil 222, rádio não informado\n"
               "input2_event: perfil 401, rádio não informado";
        QTest::newRow("inputs not in the reply (0x57)")
            << all << also([](radiosim::RadioState& s) { s.clientFormat = 0x57; })
            << "input1_event: perfil 222, rádio não informado\n"
               "input2_event: perfil 401, rádio não informado";
        // The radio's real 11 is reported, not the 0 the grid would show.
        QTest::newRow("events partition above 8, shown as 0")
            << all << also([](radiosim::RadioState& s) { s.eventsPartition = 11; })
            << "events_partition: perfil 3, rádio 11";
        QTest::newRow("read back in the basic format")
            << all << also([](radiosim::RadioState& s) { s.clientFormat = 0; })
            << "communication_type: perfil 6, rádio formato básico";
        // Firmware without the option does not suspend, whatever its byte says.
        QTest::newRow("low voltage where the radio does not offer it")
            << all << also([](radiosim::RadioState& s) {
                   s.firmwareVersion = 4;
                   s.lowVoltage = true;
               })
            << "low_voltage: perfil true, rádio false";
    }
    void differences()
    {
        QFETCH(QByteArray, text);
        QFETCH(StateChange, after);
        const Profile profile = ProfileOf(text);
        const Read before = ReadOf(Extended());
        cli::Expected expected;
        // The profile has no ID key, so the expected ID is set by hand.
        expected.id = 7;
        expected.channel = profile.channel;
        expected.lowVoltage = profile.lowVoltage;
        // The expected codes come from the same ClientCodesFor a write uses, over the codes read
        // before it.
        expected.codes = cli::ClientCodesFor(profile, before.codes);
        radiosim::RadioState state = Extended();
        after(state);
        const Read read = ReadOf(state);
        QStringList lines;
        for (const cli::Difference& difference :
            cli::Differences(expected, read.reading, read.codes))
            lines << cli::DifferenceText(difference);
        QTEST(lines.join(QLatin1Char('\n')), "differences");
    }

    // TESTE DE SENHA after the store: the password matches, the lock as the profile says.
    void passwordTest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("difference");
        const QByteArray free = "[password]\npassword=1234\n";
        const QByteArray locked = "[password]\npassword=1234\nlock=true\n";
        // The rows differ only in the reply's fourth byte: 55, 56, aa and 07 give the four cases
        // the row names state.
        QTest::newRow("matches, unlocked") << free << QByteArray::fromHex("0700cd550000") << "";
        QTest::newRow("matches, locked") << locked << QByteArray::fromHex("0700cd560000") << "";
        // The radio is locked while the profile leaves lock false, so the difference is in the
        // lock, not the password.
        QTest::newRow("locked, not asked")
            << free << QByteArray::fromHex("0700cd560000") << "lock: perfil false, rádio true";
        QTest::newRow("wrong") << free << QByteArray::fromHex("0700cdaa0000")
                               << "password: perfil SENHA CONFERE, rádio SENHA ERRADA - SEM TRAVA";
        QTest::newRow("unknown status")
            << locked << QByteArray::fromHex("0700cd070000")
            << "password: perfil SENHA CONFERE, rádio resposta desconhecida";
    }
    void passwordTest()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, reply);
        const std::optional<cli::Difference> difference
            = cli::PasswordDifference(ProfileOf(text), reply);
        // No difference gives an empty string.
        QTEST(difference ? cli::DifferenceText(*difference) : QString(), "difference");
    }

    // CONFIGURA's flag: --low-voltage, else the profile, else the radio's own.
    void lowVoltage()
    {
        radiosim::RadioState state = Extended();
        state.lowVoltage = true;
        const radio::ParameterReading on = ReadOf(state).reading;
        const radio::ParameterReading off = ReadOf(Extended()).reading;
        const Profile none;
        const Profile no = ProfileOf("[radio]\nlow_voltage=false\n");
        // With no profile value and no flag, the radio's own setting decides.
        QVERIFY(cli::LowVoltageFor(none, on, false));
        QVERIFY(!cli::LowVoltageFor(none, off, false));
        // The profile's false overrides the radio's true.
        QVERIFY(!cli::LowVoltageFor(no, on, false));
        // --low-voltage overrides the profile's false.
        QVERIFY(cli::LowVoltageFor(no, off, true));
    }
};

// GUI-less main: the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(tst_Profile)
#include "tst_profile.moc"
