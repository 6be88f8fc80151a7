// The password cipher, the password frames, the reply's status and the password buttons.
#include <QTest>

#include "link/frame.h"
#include "radio/password.h"

using radio::Block;
using radio::Key;
using radio::LockState;
using radio::PasswordCommand;
using radio::PasswordMode;

// Registers the enum so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(PasswordCommand)

namespace {

// Uses the first 8 decoded bytes, so the hex must have at least 16 digits.
Block BlockFromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Block block {};
    for (int i = 0; i < 8; ++i)
        block[i] = quint8(bytes[i]);
    return block;
}

// Like BlockFromHex, but for 16 bytes, which needs 32 hex digits.
Key KeyFromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Key key {};
    for (int i = 0; i < 16; ++i)
        key[i] = quint8(bytes[i]);
    return key;
}

// Lower-case hex of the 8 bytes, which is the form the expected ciphers are written in.
QByteArray Hex(const Block& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()), 8).toHex();
}

} // namespace

class tst_Password : public QObject {
    Q_OBJECT

private slots:
    // Published XTEA vectors (32 cycles). Their keys are big-endian words 0x00010203, ...;
    // the routine reads key words little-endian, so each word's bytes are given reversed.
    void xteaPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("key 000102..0f")
            << QByteArray("03020100070605040b0a09080f0e0d0c") << QByteArray("4142434445464748")
            << QByteArray("497df3d072612cb5");
        QTest::newRow("all zero") << QByteArray("00000000000000000000000000000000")
                                  << QByteArray("0000000000000000")
                                  << QByteArray("dee9d4d8f7131ed9");
    }
    void xteaPublishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        Block block = BlockFromHex(plain.constData());
        // An explicit count of 32 cycles. The two-argument calls below use the radio's setting.
        radio::XteaEncipher(block, KeyFromHex(key.constData()), 32);
        QTEST(Hex(block), "cipher");
    }

    // The radio's setting: 64 cycles, the password keys (worked out independently).
    void xteaPasswordKeys_data()
    {
        // 1 selects PasswordKey1; any other value selects PasswordKey2.
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("zero block, key 1")
            << 1 << QByteArray("0000000000000000") << QByteArray("11c9703f196f74d1");
        QTest::newRow("zero block, key 2")
            << 2 << QByteArray("0000000000000000") << QByteArray("77566c2236a9e1b8");
        // The block is two little-endian 32-bit words, the same layout testIsKey1ThenKey2 uses for
        // 1234 and 1235.
        QTest::newRow("1234 and 0, key 1")
            << 1 << QByteArray("d204000000000000") << QByteArray("17c4c7e384473360");
        QTest::newRow("largest test block, key 1")
            << 1 << QByteArray("ffc99a3b00ca9a3b") << QByteArray("9e8883eeec44e349");
    }
    void xteaPasswordKeys()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, plain);
        Block block = BlockFromHex(plain.constData());
        radio::XteaEncipher(block, key == 1 ? radio::PasswordKey1 : radio::PasswordKey2);
        QTEST(Hex(block), "cipher");
    }

    void passwordFrames_data()
    {
        // command, the new and old passwords, and the full 14-byte frame for ID 5: two ID bytes,
        // then the 10-byte body, then two bytes that BuildFrame appends.
        QTest::addColumn<PasswordCommand>("command");
        QTest::addColumn<quint32>("password");
        QTest::addColumn<quint32>("old");
        QTest::addColumn<QByteArray>("frame");
        // The cipher bytes equal the "zero block, key 1" vector, so Store enciphers the block of
        // new and old password once, with key 1.
        QTest::newRow("store 0, old 0: enciphered all the same")
            << PasswordCommand::Store << 0u << 0u
            << QByteArray::fromHex("0500cd0111c9703f196f74d1c4fc");
        // The cipher equals the "1234 and 0, key 1" vector. The byte after 0xcd is the command: 01
        // for Store, 02 for StoreLocked and 03 for Test.
        QTest::newRow("store 1234, old 0") << PasswordCommand::Store << 1234u << 0u
                                           << QByteArray::fromHex("0500cd0117c4c7e3844733600e62");
        QTest::newRow("store locked 4321, old 1234")
            << PasswordCommand::StoreLocked << 4321u << 1234u
            << QByteArray::fromHex("0500cd02d2dca683be47e90150d5");
        // StoreLocked also enciphers with key 1: only the command byte and the trailing two bytes
        // differ from the first row.
        QTest::newRow("store locked 0, old 0")
            << PasswordCommand::StoreLocked << 0u << 0u
            << QByteArray::fromHex("0500cd0211c9703f196f74d1d00c");
        QTest::newRow("store 999999999, old 999999999")
            << PasswordCommand::Store << 999999999u << 999999999u
            << QByteArray::fromHex("0500cd017436e2f4c952dcc62244");
        // The test carries P + 1, not the old password, and is enciphered twice.
        QTest::newRow("test 1234") << PasswordCommand::Test << 1234u << 77u
                                   << QByteArray::fromHex("0500cd03d8a782658885886adf04");
        // Old is 0 here and 77 in the row above. Test never reads it.
        QTest::newRow("test 0") << PasswordCommand::Test << 0u << 0u
                                << QByteArray::fromHex("0500cd032af2feb8f93350d153da");
        QTest::newRow("test 999999999") << PasswordCommand::Test << 999999999u << 0u
                                        << QByteArray::fromHex("0500cd038f90dc4773f8e249e621");
    }
    // Checks the body size before framing, so a wrong body length fails here rather than as a long
    // hex mismatch.
    void passwordFrames()
    {
        QFETCH(PasswordCommand, command);
        QFETCH(quint32, password);
        QFETCH(quint32, old);
        const QByteArray body = radio::PasswordBody(command, password, old);
        QCOMPARE(body.size(), 10);
        // value_or turns a failed build into an empty frame, which then fails the comparisons
        // instead of dereferencing an empty optional.
        const QByteArray frame = comm::BuildFrame(5, body).value_or(QByteArray());
        QCOMPARE(frame.size(), 14);
        QTEST(frame, "frame");
    }

    // Enciphering with key 1 and then key 2 must give exactly the Test body. The reverse order
    // would not match.
    void testIsKey1ThenKey2()
    {
        Block block = BlockFromHex("d2040000d3040000"); // 1234, 1235
        radio::XteaEncipher(block, radio::PasswordKey1);
        QCOMPARE(Hex(block), QByteArray("44cd1a644475caf8"));
        radio::XteaEncipher(block, radio::PasswordKey2);
        // mid(2) skips the code byte and the command byte, which leaves the 8 cipher bytes.
        QCOMPARE(radio::PasswordBody(PasswordCommand::Test, 1234, 0).mid(2).toHex(), Hex(block));
    }

    // Valid passwords are 0 through 999999999 inclusive; negative values and ten-digit values are
    // refused.
    void passwordRange()
    {
        QVERIFY(radio::IsPassword(0));
        QVERIFY(radio::IsPassword(999999999));
        QVERIFY(!radio::IsPassword(1000000000));
        QVERIFY(!radio::IsPassword(-1));
    }

    void status_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("caption");
        // The byte after the code is the status, and the row name gives its value.
        QTest::newRow("1") << QByteArray::fromHex("0500cd010000") << "SENHA GRAVADA - SEM TRAVA";
        QTest::newRow("2") << QByteArray::fromHex("0500cd020000") << "SENHA GRAVADA - COM TRAVA";
        QTest::newRow("0x55") << QByteArray::fromHex("0500cd550000")
                              << "SENHA CONFERE - DESTRAVADA";
        QTest::newRow("0x56") << QByteArray::fromHex("0500cd560000") << "SENHA CONFERE - TRAVADA";
        QTest::newRow("0xAA") << QByteArray::fromHex("0500cdaa0000") << "SENHA ERRADA - SEM TRAVA";
        QTest::newRow("0xAB") << QByteArray::fromHex("0500cdab0000") << "SENHA ERRADA - TRAVADA";
        // Unknown statuses, and a frame that ends before the status byte, give an empty caption
        // rather than failing.
        QTest::newRow("0") << QByteArray::fromHex("0500cd000000") << "";
        QTest::newRow("3") << QByteArray::fromHex("0500cd030000") << "";
        QTest::newRow("0xFF") << QByteArray::fromHex("0500cdff0000") << "";
        QTest::newRow("no status byte") << QByteArray::fromHex("0500cd") << "";
    }
    void status()
    {
        QFETCH(QByteArray, frame);
        QTEST(radio::PasswordStatusText(frame), "caption");
    }

    // What a store's and a test's status say: only 1 or 2 is a password stored; a test tells
    // whether it matched and whether the radio is locked.
    void outcome_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("test"); // "matches" or "wrong", then ", locked"; "" for none
        // Only statuses 1 and 2 count as a stored password. Neither of them is a test result, so
        // test stays empty.
        QTest::newRow("1") << QByteArray::fromHex("0500cd010000") << true << "";
        QTest::newRow("2") << QByteArray::fromHex("0500cd020000") << true << "";
        // 0x55 and 0xAA are test results for an unlocked radio; 0x56 and 0xAB are the same results
        // for a locked one.
        QTest::newRow("0x55") << QByteArray::fromHex("0500cd550000") << false << "matches";
        QTest::newRow("0x56") << QByteArray::fromHex("0500cd560000") << false << "matches, locked";
        QTest::newRow("0xAA") << QByteArray::fromHex("0500cdaa0000") << false << "wrong";
        QTest::newRow("0xAB") << QByteArray::fromHex("0500cdab0000") << false << "wrong, locked";
        QTest::newRow("0") << QByteArray::fromHex("0500cd000000") << false << "";
        QTest::newRow("3") << QByteArray::fromHex("0500cd030000") << false << "";
        QTest::newRow("no status byte") << QByteArray::fromHex("0500cd") << false << "";
    }
    // test stays empty when PasswordTestResult returns nothing, which matches the "" rows.
    void outcome()
    {
        QFETCH(QByteArray, frame);
        QTEST(radio::PasswordStored(frame), "stored");
        const std::optional<radio::PasswordCheck> check = radio::PasswordTestResult(frame);
        QString test;
        if (check)
            test = QLatin1String(check->matches ? "matches" : "wrong")
                + QLatin1String(check->locked ? ", locked" : "");
        QTEST(test, "test");
    }

    // Only status 1 or 2 means a store went in; any other status in the partition step (where
    // a store awaits it) takes the wizard back to the password step and says so.
    void replyAfterAStore_data()
    {
        // step and stepAfter are WizardStep values held as ints. display is the WizardStep whose
        // display is expected, or -1 when none is.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("stepAfter");
        QTest::addColumn<int>("display"); // -1: none
        QTest::addColumn<QString>("log");
        const QByteArray stored = QByteArray::fromHex("0500cd010000");
        const QByteArray wrong = QByteArray::fromHex("0500cdab0000");
        // Success in step 4 keeps the wizard at step 4 and shows step 4's display again, without
        // logging.
        QTest::newRow("stored, without lock")
            << stored << 4 << "SENHA GRAVADA - SEM TRAVA" << 4 << 4 << "";
        QTest::newRow("stored, with lock") << QByteArray::fromHex("0500cd020000") << 4
                                           << "SENHA GRAVADA - COM TRAVA" << 4 << 4 << "";
        // Failure in step 4 goes back to step 3 and shows its display. The log is "Senha não
        // gravada: " followed by the caption.
        QTest::newRow("wrong, without lock")
            << QByteArray::fromHex("0500cdaa0000") << 4 << "SENHA ERRADA - SEM TRAVA" << 3 << 3
            << "Senha não gravada: SENHA ERRADA - SEM TRAVA";
        QTest::newRow("wrong, locked") << wrong << 4 << "SENHA ERRADA - TRAVADA" << 3 << 3
                                       << "Senha não gravada: SENHA ERRADA - TRAVADA";
        // A test status is not a stored password, so even a matching test counts as a failed
        // store.
        QTest::newRow("a test's status")
            << QByteArray::fromHex("0500cd560000") << 4 << "SENHA CONFERE - TRAVADA" << 3 << 3
            << "Senha não gravada: SENHA CONFERE - TRAVADA";
        // With no caption, the log gives the status number. When the byte is missing, as in the
        // row below, no number is given.
        QTest::newRow("unknown status") << QByteArray::fromHex("0500cd070000") << 4 << "" << 3 << 3
                                        << "Senha não gravada: resposta desconhecida (7)";
        QTest::newRow("status 0") << QByteArray::fromHex("0500cd000000") << 4 << "" << 3 << 3
                                  << "Senha não gravada: resposta desconhecida (0)";
        QTest::newRow("no status byte") << QByteArray::fromHex("0500cd") << 4 << "" << 3 << 3
                                        << "Senha não gravada: resposta desconhecida";
        // A test leaves the wizard alone, whatever it answers; so does any other step.
        QTest::newRow("test, password step")
            << wrong << 3 << "SENHA ERRADA - TRAVADA" << 3 << -1 << "";
        QTest::newRow("stored, finished step")
            << stored << 5 << "SENHA GRAVADA - SEM TRAVA" << 5 << -1 << "";
        QTest::newRow("wrong, radio-ID step")
            << wrong << 1 << "SENHA ERRADA - TRAVADA" << 1 << -1 << "";
    }
    // The view tells the caller which caption to show, which step to go to, which display to apply
    // and what to log.
    void replyAfterAStore()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, step);
        QFETCH(int, display);
        const radio::PasswordReplyView view
            = radio::PasswordReplyFor(frame, radio::WizardStep(step));
        QTEST(view.caption, "caption");
        QTEST(int(view.step), "stepAfter");
        // An empty display maps to -1 so that it compares with the data column.
        QCOMPARE(view.display ? int(*view.display) : -1, display);
        QTEST(view.log, "log");
    }

    // Each state spells its buttons in the order store, confirm, send, cancel, with E for enabled
    // and D for disabled.
    void lockSequence()
    {
        auto row = [](LockState state) {
            const radio::LockButtons b = radio::LockButtonsFor(state);
            QString text;
            for (bool enabled : { b.store, b.confirm, b.send, b.cancel })
                text += enabled ? QLatin1Char('E') : QLatin1Char('D');
            return text;
        };
        // Ready allows only store, Armed allows confirm or cancel, and Confirmed allows send or
        // cancel.
        QCOMPARE(row(LockState::Ready), QStringLiteral("EDDD"));
        QCOMPARE(row(LockState::Armed), QStringLiteral("DEDE"));
        QCOMPARE(row(LockState::Confirmed), QStringLiteral("DDEE"));
    }

    // Each mode shows its own controls. NoLock and Test reset the lock sequence to Ready, while
    // Lock leaves it empty so it is not changed.
    void modes()
    {
        const radio::ModeLayout noLock = radio::LayoutFor(PasswordMode::NoLock);
        QVERIFY(
            !noLock.oldPassword && noLock.storeNoLock && !noLock.lockButtons && !noLock.testButton);
        QCOMPARE(noLock.lockState, std::optional<LockState>(LockState::Ready));
        const radio::ModeLayout lock = radio::LayoutFor(PasswordMode::Lock);
        QVERIFY(lock.oldPassword && !lock.storeNoLock && lock.lockButtons && !lock.testButton);
        QVERIFY(!lock.lockState); // the sequence keeps its state
        const radio::ModeLayout test = radio::LayoutFor(PasswordMode::Test);
        QVERIFY(!test.oldPassword && !test.storeNoLock && !test.lockButtons && test.testButton);
        QCOMPARE(test.lockState, std::optional<LockState>(LockState::Ready));
    }
};

QTEST_APPLESS_MAIN(tst_Password)
#include "tst_password.moc"
