/*
 * Checks the passwordCrypto helpers against fixed expectations: that the crypto library enters the
 * process only when the first digest is made, that pbkdf2Sha256 gives known digests at several
 * output lengths, that sameBytes compares byte arrays by both length and content, and that
 * randomBytes fills buffers with bytes that differ between calls. QtTest runs the slots in
 * declaration order, so loadedAtFirstUse must stay first: a digest made by any earlier slot would
 * load the library before its first check.
 */
#include "common/testSupport.h"
#include "settings/passwordCrypto.h"

#include <QByteArray>
#include <QTest>

class tst_passwordCrypto : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing in the program links the library; the first digest loads it.
    void loadedAtFirstUse()
    {
        // The process's own memory map lists every mapped file, so a path containing /libcrypto.so
        // means the library is already loaded.
        QVERIFY(!testSupport::readAll("/proc/self/maps").contains("/libcrypto.so"));
        // Asking for 16 bytes gives 32 hex characters, the first half of the one-iteration row in
        // knownDigests_data.
        QCOMPARE(passwordCrypto::pbkdf2Sha256(QStringLiteral("passwd"), "salt", 1, 16).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605"));
        QVERIFY(testSupport::readAll("/proc/self/maps").contains("/libcrypto.so"));
    }

    // Published PBKDF2-HMAC-SHA-256 vectors, and a text beyond ASCII (taken as UTF-8).
    void knownDigests_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("one iteration")
            << "passwd" << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("80000 iterations")
            << "Password" << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        QTest::newRow("UTF-8 text")
            << QString::fromUtf8("Grüße") << QByteArray("salt") << 2
            << QByteArray("828d58def966364e61f7abe28f638f8600279af73445d8a3449ad2e10e01ed2e");
    }
    void knownDigests()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        // The output length comes from the expected hex, two characters per byte: 128 characters
        // ask for 64 bytes and 64 ask for 32, so the rows also cover different lengths.
        QCOMPARE(passwordCrypto::pbkdf2Sha256(password, salt, iterations, int(hex.size() / 2)).toHex(), hex);
    }

    void sameBytes_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QByteArray("\x01\x02\x03", 3) << QByteArray("\x01\x02\x03", 3) << true;
        QTest::newRow("last byte") << QByteArray("\x01\x02\x03", 3) << QByteArray("\x01\x02\x04", 3) << false;
        // Only the top bit differs (0x81 against 0x01), so a comparison that dropped high bits
        // would pass this row wrongly.
        QTest::newRow("first byte") << QByteArray("\x81\x02\x03", 3) << QByteArray("\x01\x02\x03", 3)
                                    << false;
        // One array is a prefix of the other, so equal leading bytes must not be enough; the
        // lengths take part in the comparison.
        QTest::newRow("prefix") << QByteArray("\x01\x02", 2) << QByteArray("\x01\x02\x03", 3) << false;
        // Two empty arrays compare equal, with no byte to look at.
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    }
    void sameBytes()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(passwordCrypto::sameBytes(a, b), same);
    }

    void randomBytesDiffer()
    {
        // Both buffers start zeroed, so if randomBytes wrote nothing the two would compare equal
        // and the test would fail.
        unsigned char first[16] = {};
        unsigned char second[16] = {};
        QVERIFY(passwordCrypto::randomBytes(first, 16));
        QVERIFY(passwordCrypto::randomBytes(second, 16));
        // Two 16-byte draws matching by chance is vanishingly unlikely, so equal buffers mean the
        // filler wrote nothing or repeats itself.
        QVERIFY(QByteArray(reinterpret_cast<char *>(first), 16) !=
                QByteArray(reinterpret_cast<char *>(second), 16));
    }
};

QTEST_GUILESS_MAIN(tst_passwordCrypto)
#include "tst_passwordCrypto.moc"
