// The sender of a message window goes into the address book at the window's first activation,
// as the auto-add setting says; windows opened from the folders and later activations leave
// employee.dat alone.
#include "common/senderBookCases.h"
#include "common/serverWindowFixture.h"
#include "common/testSupport.h"
#include "messages/frmServerWindow.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "settings/addressBook.h"
#include "store/ProgramState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using testSupport::ArrivingMessage;
using testSupport::YourDataLines;

class tst_autoAdd : public QObject
{
    Q_OBJECT
    QTemporaryDir *dir = nullptr;
    std::unique_ptr<ProgramContext> context; // one per test
    QList<QPointer<frmServerWindow>> windows;

    QString book() const { return QDir(dir->path()).filePath(QStringLiteral("employee.dat")); }
    // The book's work (made on the program's thread for the windows' file work) done and its
    // notice told.
    static void settled()
    {
        programState().fileWork.finish();
        QCoreApplication::sendPostedEvents();
    }

    // A window for a message from name at address, loaded with the given auto-add setting.
    frmServerWindow *window(const QString &mode, const QString &name, const QString &address,
                            const QString &openMessage = QString())
    {
        if (!YourDataLines().set(12, mode).writeTo(dir->path()))
            return nullptr;
        auto *w = new frmServerWindow;
        windows.append(w);
        ArrivingMessage m;
        m.fromName = name;
        m.fromAddress = address;
        m.fill(w);
        w->openMessage = openMessage == QLatin1String("open");
        return w;
    }

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        ProgramOptions options;
        options.mainDir = dir->path();
        context = std::make_unique<ProgramContext>(options);
    }
    void cleanup()
    {
        for (const auto &w : windows)
            if (w)
                w->unload(CloseReason::Code);
        windows.clear();
        if (frmMessageBox *box = Form::existingSingle<frmMessageBox>())
            box->unload(CloseReason::Code);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        context.reset();
        delete dir;
        dir = nullptr;
    }

    void firstActivation_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("openMessage");
        QTest::addColumn<QStringList>("before"); // empty: no employee.dat
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("after"); // empty: no employee.dat
        // Every case of the book's own rule, under the setting that asks for it.
        for (const testSupport::SenderBookCase &c : testSupport::senderBookCases())
            QTest::newRow(c.row) << (c.rename ? "AutoAddUpdate" : "AutoAddLock") << "" << c.before << c.name
                                 << c.address << c.after;
        const QStringList bob{"Bob,10.0.0.12,X"};
        QTest::newRow("no add") << "NoAdd"
                                << "" << bob << "Ann"
                                << "10.0.0.1" << bob;
        QTest::newRow("opened from the folders") << "AutoAddUpdate"
                                                 << "open" << bob << "Ann"
                                                 << "10.0.0.1" << bob;
        QTest::newRow("no book, no add") << "NoAdd"
                                         << "" << QStringList{} << "Ann"
                                         << "10.0.0.1" << QStringList{};
        QTest::newRow("setting the program does not know")
            << ""
            << "" << QStringList{"Ann,10.0.0.5,03"} << "Ann Lee"
            << "10.0.0.5" << QStringList{"Ann,10.0.0.5,03"};
    }
    void firstActivation()
    {
        QFETCH(QString, mode);
        QFETCH(QString, openMessage);
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QStringList, after);
        // An old time on the book shows whether it was rewritten.
        const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6));
        if (!before.isEmpty()) {
            QVERIFY(testSupport::writeAll(book(), testSupport::crlfLines(before)));
            QFile file(book());
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        frmServerWindow *w = window(mode, name, address, openMessage);
        QVERIFY(w);
        w->show();
        settled();
        QVERIFY(w->isActivatedOnce());
        if (after.isEmpty())
            QVERIFY(!QFileInfo::exists(book()));
        else
            QCOMPARE(testSupport::readAll(book()), testSupport::crlfLines(after));
        if (after == before && !before.isEmpty())
            QCOMPARE(QFileInfo(book()).lastModified(), written);
    }

    void onlyTheFirstActivationAdds()
    {
        frmServerWindow *ann = window("AutoAddUpdate", "Ann", "10.0.0.1");
        QVERIFY(ann);
        ann->show();
        settled();
        QCOMPARE(testSupport::readAll(book()), QByteArray("Ann,10.0.0.1,X\r\n"));
        // The user takes Ann out of the book; switching to another window and back adds nothing.
        QVERIFY(testSupport::writeAll(book(), "Bob,10.0.0.12,X\r\n"));
        frmServerWindow *bob = window("AutoAddUpdate", "Bob", "10.0.0.12");
        QVERIFY(bob);
        bob->show();
        settled();
        QCOMPARE(Form::activeForm(), bob);
        ann->show();
        settled();
        QCOMPARE(Form::activeForm(), ann);
        QCOMPARE(testSupport::readAll(book()), QByteArray("Bob,10.0.0.12,X\r\n"));
    }

    void twoWindowsOfOneNewSenderAddItOnce()
    {
        frmServerWindow *first = window("AutoAddLock", "Ann", "10.0.0.1");
        frmServerWindow *second = window("AutoAddLock", "Ann", "10.0.0.1");
        QVERIFY(first && second);
        first->show();
        settled();
        second->show();
        settled();
        QCOMPARE(testSupport::readAll(book()), QByteArray("Ann,10.0.0.1,X\r\n"));
    }

    // A change of the book by anyone else is seen by the next window, even one that keeps the
    // file's size and modification time.
    void bookChangedBehindTheProgramIsReadAgain()
    {
        QVERIFY(testSupport::writeAll(book(), "Ann,10.0.0.1,X\r\n"));
        const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6));
        {
            QFile file(book());
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        frmServerWindow *first = window("AutoAddLock", "Ann", "10.0.0.1");
        QVERIFY(first);
        first->show();
        settled();
        QCOMPARE(QFileInfo(book()).lastModified(), written); // Ann was there: nothing written
        // Ann is replaced in place by someone of the same length, the time set back.
        {
            QFile file(book());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("Bea,10.0.0.2,X\r\n"), qint64(16));
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        frmServerWindow *second = window("AutoAddLock", "Ann", "10.0.0.1");
        QVERIFY(second);
        second->show();
        settled();
        QCOMPARE(testSupport::readAll(book()), QByteArray("Ann,10.0.0.1,X\r\nBea,10.0.0.2,X\r\n"));
    }

    // A book of 100 entries takes a new sender whatever empty lines it holds; a full one (101
    // entries) is left as it was and the user is told that the sender was not added.
    void fullBookCountsEntriesNotLines_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("emptyLines");
        QTest::addColumn<bool>("added");
        QTest::newRow("100 entries, one empty line") << 100 << 1 << true;
        QTest::newRow("100 entries, three empty lines") << 100 << 3 << true;
        QTest::newRow("101 entries") << 101 << 0 << false;
        QTest::newRow("101 entries, one empty line") << 101 << 1 << false;
    }
    void fullBookCountsEntriesNotLines()
    {
        QFETCH(int, entries);
        QFETCH(int, emptyLines);
        QFETCH(bool, added);
        QStringList lines(emptyLines, QString()); // sorted first, as a rewrite keeps them
        for (int i = 0; i < entries; ++i)
            lines << QStringLiteral("n%1,10.0.1.%2,X").arg(i, 3, 10, QChar('0')).arg(i);
        QVERIFY(testSupport::writeAll(book(), testSupport::crlfLines(lines)));
        frmServerWindow *w = window("AutoAddLock", "Ann", "10.0.0.1");
        QVERIFY(w);
        w->show();
        settled();
        QVERIFY(w->isActivatedOnce());
        if (added) {
            lines.insert(emptyLines, "Ann,10.0.0.1,X");
            QCOMPARE(testSupport::readAll(book()), testSupport::crlfLines(lines));
            QCOMPARE(frmMessageBox::shownText(), QString());
        } else {
            QCOMPARE(testSupport::readAll(book()), testSupport::crlfLines(lines));
            QCOMPARE(frmMessageBox::shownText(), addressBookFullNotice() + "\nAnn (10.0.0.1) was not added.");
        }
    }

    // The book is read and written on a thread of its own: on a slow disk a window that shows
    // a new sender comes up without waiting for the sync.
    void newSenderOnASlowDisk()
    {
        frmServerWindow *w = window("AutoAddLock", "Ann", "10.0.0.1");
        QVERIFY(w);
        const testSupport::SlowSyncs slow(1500); // the book's sync: 1.5 s on the windows' thread
        QElapsedTimer showing;
        showing.start();
        w->show();
        QVERIFY(w->isActivatedOnce());
        QVERIFY2(showing.elapsed() < 700,
                 qPrintable(QStringLiteral("the show took %1 ms").arg(showing.elapsed())));
        settled();
        QCOMPARE(testSupport::readAll(book()), QByteArray("Ann,10.0.0.1,X\r\n"));
        QVERIFY(slow.begun() >= 1);
    }

    void unreadableBookIsLeftAlone()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("employee.dat")));
        frmServerWindow *w = window("AutoAddUpdate", "Ann", "10.0.0.1");
        QVERIFY(w);
        w->show();
        settled();
        QVERIFY(QFileInfo(book()).isDir());
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(tst_autoAdd)
#include "tst_autoAdd.moc"
