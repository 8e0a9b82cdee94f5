// The network search window: the probe of every address of the own range in turn, one at a
// time, against peers of the test's own in a private network (copies that answer, hosts that
// refuse, never accept, accept and stay silent, close at once or answer nonsense); stopping;
// adding found users; OK and Cancel.
#include "common/privateNetwork.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "platform/ProgramContext.h"
#include "settings/addressBook.h"
#include "settings/frmSearchNetwork.h"
#include "settings/frmSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testSupport::closeMessageBox;
using testSupport::messageBoxText;

namespace
{

const QString ownAddress = QStringLiteral("10.0.0.1");

// A host of the private network listening on port 9001. Every connection it takes is noted
// (the host's address, in order, in the shared log), with what the prober sent.
class Peer : public QObject
{
public:
    enum Behaviour { Answer, Silent, CloseAtOnce };
    Peer(const QString &address, Behaviour behaviour, const QByteArray &answer, QStringList *log)
        : address(address), behaviour(behaviour), answer(answer), log(log)
    {
        listening = server.listen(QHostAddress(address), 9001);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                this->log->append(this->address);
                received.clear();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    received += socket->readAll();
                    if (this->behaviour == Answer && received == "searchNet") {
                        socket->write(this->answer);
                        socket->disconnectFromHost();
                    }
                });
                if (this->behaviour == CloseAtOnce)
                    socket->disconnectFromHost();
            }
        });
    }
    QString address;
    Behaviour behaviour;
    QByteArray answer;
    QStringList *log;
    QByteArray received; // by the last connection
    QTcpServer server;
    bool listening = false;
};

// A host that never takes a connection: its listening socket has no room left in its queue,
// so the system drops further connection requests unanswered.
class NeverAccepting
{
public:
    explicit NeverAccepting(const QString &address)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9001);
        a.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = listener >= 0 && filler >= 0 &&
             ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
             ::listen(listener, 0) == 0 && ::connect(filler, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~NeverAccepting()
    {
        ::close(filler);
        ::close(listener);
    }
    bool ok = false;

private:
    int listener = -1;
    int filler = -1;
};

} // namespace

class tst_frmSearchNetwork : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<ProgramContext> m_context; // one per test
    QStringList m_log;                         // the peers that took a connection, in order
    QList<Peer *> m_peers;
    QPointer<frmSearchNetwork> m_window;

    QString bookPath() const { return QDir(m_dir->path()).filePath(QStringLiteral("employee.dat")); }
    void writeBook(const QStringList &lines)
    {
        QVERIFY(testSupport::writeAll(bookPath(), testSupport::crlfLines(lines)));
    }

    Peer *peer(const QString &address, Peer::Behaviour behaviour, const QByteArray &answer = QByteArray())
    {
        auto *p = new Peer(address, behaviour, answer, &m_log);
        m_peers.append(p);
        return p;
    }
    // The copies that answer in most cases: the own one, Bob and Ann.
    void copies()
    {
        peer(ownAddress, Peer::Answer, "Me <10.0.0.1>");
        peer("10.0.0.7", Peer::Answer, "Bob <10.0.0.7>");
        peer("10.0.0.200", Peer::Answer, "Ann <10.0.0.200>");
    }

    frmSearchNetwork *open(SearchWaits waits = {100, 300})
    {
        m_window = new frmSearchNetwork(waits);
        m_window->show();
        return m_window;
    }
    // Runs the event loop until the search is over (QTest::qWaitFor would sleep between its rounds).
    bool finished()
    {
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (!m_window || !m_window->isSearching())
                loop.quit();
        });
        check.start(1);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return m_window && !m_window->isSearching();
    }
    QStringList rows(QListWidget *list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    void select(const QStringList &found)
    {
        for (int i = 0; i < m_window->lstFound->count(); ++i) {
            QListWidgetItem *item = m_window->lstFound->item(i);
            if (found.contains(item->text())) {
                m_window->lstFound->setCurrentItem(item, QItemSelectionModel::Select);
            }
        }
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(testSupport::enterPrivateNetwork({ownAddress, "10.0.0.7", "10.0.0.9", "10.0.0.20",
                                                   "10.0.0.30", "10.0.0.40", "10.0.0.200", "10.0.0.254"},
                                                  &error),
                 qPrintable(error));
    }
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        ProgramOptions options;
        options.mainDir = m_dir->path();
        m_context = std::make_unique<ProgramContext>(options);
        QVERIFY(testSupport::writeAll(QDir(m_dir->path()).filePath("yourdata.dat"),
                                      testSupport::crlfLines({"Me", " " + ownAddress + " "})));
    }
    void cleanup()
    {
        testSupport::unloadAllForms();
        qDeleteAll(m_peers);
        m_peers.clear();
        m_log.clear();
        m_context.reset();
        delete m_dir;
        m_dir = nullptr;
    }

    void asksEveryAddressInTurn()
    {
        copies();
        peer("10.0.0.20", Peer::Silent);
        peer("10.0.0.30", Peer::CloseAtOnce);
        peer("10.0.0.40", Peer::Answer, "HTTP/1.0 400 Bad Request\r\n\r\n");
        peer("10.0.0.254", Peer::Answer, "Last <10.0.0.254>");
        NeverAccepting never("10.0.0.9");
        QVERIFY(never.ok);
        for (Peer *p : std::as_const(m_peers))
            QVERIFY(p->listening);

        frmSearchNetwork *w = open();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Searching Network..."));
        QCOMPARE(w->searchPrefix, QStringLiteral("10.0.0."));
        QVERIFY(!w->cmdAdd->isEnabled());
        QVERIFY(finished());

        // Ascending, one at a time, the own address too; the host that never accepts, the one that
        // stays silent and the one that closes at once hold nothing up for long.
        QCOMPARE(m_log, (QStringList{ownAddress, "10.0.0.7", "10.0.0.20", "10.0.0.30", "10.0.0.40",
                                     "10.0.0.200", "10.0.0.254"}));
        for (Peer *p : std::as_const(m_peers)) {
            if (p->behaviour != Peer::CloseAtOnce)
                QCOMPARE(p->received, QByteArray("searchNet"));
        }
        // Sorted, as they came; what is no answer of a copy is left out.
        QCOMPARE(rows(w->lstFound),
                 (QStringList{"Ann <10.0.0.200>", "Bob <10.0.0.7>", "Last <10.0.0.254>", "Me <10.0.0.1>"}));
        QCOMPARE(w->Label2->text(), QStringLiteral("finished searching"));
        QVERIFY(!w->cmdStop->isEnabled());
        QCOMPARE(w->hostNumber, 255);
        QVERIFY(!w->cmdAdd->isEnabled());
    }

    void stopEndsTheSearchAtOnce()
    {
        copies();
        NeverAccepting never("10.0.0.9");
        QVERIFY(never.ok);
        frmSearchNetwork *w = open({60000, 60000});
        // Waiting at the address that never accepts, the window still takes the user's work.
        QVERIFY(QTest::qWaitFor([w] { return w->Label2->text() == QStringLiteral("searching 10.0.0.9"); },
                                10000));
        QCOMPARE(m_log, (QStringList{ownAddress, "10.0.0.7"}));
        select({"Bob <10.0.0.7>"});
        QVERIFY(w->cmdAdd->isEnabled());
        QVERIFY(w->isSearching());
        QTest::mouseClick(w->cmdStop, Qt::LeftButton);
        QVERIFY(!w->isSearching());
        QCOMPARE(w->Label2->text(), QStringLiteral("stopped search"));
        QVERIFY(!w->cmdStop->isEnabled());
        QTest::qWait(300);
        QCOMPARE(m_log, (QStringList{ownAddress, "10.0.0.7"})); // nothing further asked
        QCOMPARE(w->hostNumber, 9);
    }

    void silentHostIsGivenUp()
    {
        // One that accepts and never answers is passed once its answer time is over, not before.
        peer("10.0.0.7", Peer::Silent);
        frmSearchNetwork *w = open({100, 600});
        QVERIFY(QTest::qWaitFor([this] { return m_log.size() == 1; }, 20000));
        QElapsedTimer held;
        held.start();
        QVERIFY(QTest::qWaitFor([w] { return w->hostNumber > 7; }, 20000));
        QVERIFY2(held.elapsed() >= 450, qPrintable(QString::number(held.elapsed())));
        QVERIFY(finished());
    }

    void ownAddressWithoutRange_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("box left empty") << "10..0.5";
        QTest::newRow("name") << "host.example.com.1";
    }
    void ownAddressWithoutRange()
    {
        QFETCH(QString, address);
        copies();
        QVERIFY(testSupport::writeAll(QDir(m_dir->path()).filePath("yourdata.dat"),
                                      testSupport::crlfLines({"Me", address})));
        frmSearchNetwork *w = open();
        QVERIFY(!w->isSearching());
        QCOMPARE(w->Label2->text(), QStringLiteral("stopped search"));
        QVERIFY(!w->cmdStop->isEnabled());
        QTest::qWait(100);
        QVERIFY(m_log.isEmpty());
    }

    void ownAddressFromTheSettingsWindow()
    {
        // Without yourdata.dat the settings window's address boxes give the range.
        QVERIFY(QFile::remove(QDir(m_dir->path()).filePath("yourdata.dat")));
        frmSettings *settings = frmSettings::instance();
        const QStringList parts{"10", "0", "0", "33"};
        for (int k = 1; k <= 4; ++k)
            settings->yourIP[k]->setText(parts[k - 1]);
        copies();
        frmSearchNetwork *w = open();
        QCOMPARE(w->searchPrefix, QStringLiteral("10.0.0."));
        QVERIFY(finished());
        QCOMPARE(w->lstFound->count(), 3);
    }

    void addAndOk_data()
    {
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("users");   // the user list after "Add >>"
        QTest::addColumn<QStringList>("written"); // employee.dat after OK
        QTest::newRow("new user in sorted place, other lines unchanged")
            << QStringList{"Alice,10.0.0.2,01", "Carl,10.0.0.9,X"} << QStringList{"Bob <10.0.0.7>"}
            << QStringList{"Alice <10.0.0.2>", "Bob <10.0.0.7>", "Carl <10.0.0.9>"}
            << QStringList{"Alice,10.0.0.2,01", "Bob,10.0.0.7,X", "Carl,10.0.0.9,X"};
        QTest::newRow("already in the book")
            << QStringList{"Bob,10.0.0.7,2"} << QStringList{"Bob <10.0.0.7>"} << QStringList{"Bob <10.0.0.7>"}
            << QStringList{"Bob,10.0.0.7,2"};
        QTest::newRow("same address, other name")
            << QStringList{"Robert,10.0.0.7,2"} << QStringList{"Bob <10.0.0.7>"}
            << QStringList{"Bob <10.0.0.7>", "Robert <10.0.0.7>"}
            << QStringList{"Bob,10.0.0.7,X", "Robert,10.0.0.7,2"};
        QTest::newRow("first selected in the book, second added")
            << QStringList{"Ann,10.0.0.200,X"} << QStringList{"Ann <10.0.0.200>", "Bob <10.0.0.7>"}
            << QStringList{"Ann <10.0.0.200>", "Bob <10.0.0.7>"}
            << QStringList{"Ann,10.0.0.200,X", "Bob,10.0.0.7,X"};
        QTest::newRow("no book") << QStringList{} << QStringList{"Me <10.0.0.1>", "Bob <10.0.0.7>"}
                                 << QStringList{"Bob <10.0.0.7>", "Me <10.0.0.1>"}
                                 << QStringList{"Bob,10.0.0.7,X", "Me,10.0.0.1,X"};
        QTest::newRow("comma in a found name")
            << QStringList{} << QStringList{"Smith, John <10.0.0.40>"}
            << QStringList{"Smith  John <10.0.0.40>"} << QStringList{"Smith  John,10.0.0.40,X"};
    }
    void addAndOk()
    {
        QFETCH(QStringList, book);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, users);
        QFETCH(QStringList, written);
        if (!book.isEmpty())
            writeBook(book);
        copies();
        peer("10.0.0.40", Peer::Answer, "Smith, John <10.0.0.40>");
        frmSearchNetwork *w = open();
        QVERIFY(finished());
        QVERIFY(!w->cmdAdd->isEnabled());
        select(selected);
        QVERIFY(w->cmdAdd->isEnabled());
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        QCOMPARE(rows(w->lstUsers), users);
        QCOMPARE(w->lstFound->selectedItems().size(), selected.size()); // the found list stays as it is
        // Nothing is written before OK.
        QCOMPARE(testSupport::readAll(bookPath()), testSupport::crlfLines(book));
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(testSupport::waitForAnswer(w));
        QVERIFY(!m_window || m_window->isUnloading());
        QCOMPARE(testSupport::readAll(bookPath()), testSupport::crlfLines(written));
    }

    void cancelAndCloseWriteNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("close box") << true << false;
        QTest::newRow("Esc") << false << true;
    }
    void cancelAndCloseWriteNothing()
    {
        QFETCH(bool, closeBox);
        QFETCH(bool, escape);
        writeBook({"Carl,10.0.0.9,X"});
        copies();
        NeverAccepting never("10.0.0.9");
        QVERIFY(never.ok);
        frmSearchNetwork *w = open({60000, 60000});
        QVERIFY(QTest::qWaitFor([w] { return w->lstFound->count() == 2; }, 20000)); // still searching
        select({"Bob <10.0.0.7>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        QCOMPARE(rows(w->lstUsers), (QStringList{"Bob <10.0.0.7>", "Carl <10.0.0.9>"}));
        if (closeBox)
            w->close();
        else if (escape)
            QTest::keyClick(w->lstFound, Qt::Key_Escape);
        else
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
        QVERIFY(!m_window || m_window->isUnloading());
        QCOMPARE(testSupport::readAll(bookPath()), QByteArray("Carl,10.0.0.9,X\r\n"));
        // The search ended with the window: nobody else is asked.
        const QStringList asked = m_log;
        QTest::qWait(200);
        QCOMPARE(m_log, asked);
    }

    void okKeepsWhatOthersWroteMeanwhile()
    {
        writeBook({"Carl,10.0.0.9,X"});
        copies();
        frmSearchNetwork *w = open();
        QVERIFY(finished());
        select({"Bob <10.0.0.7>", "Ann <10.0.0.200>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        // A message window adds its sender (and another one Bob under the same name) meanwhile.
        writeBook({"Bob,10.0.0.7,X", "Carl,10.0.0.9,X", "Dora,10.0.0.4,X"});
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(testSupport::waitForAnswer(w));
        QCOMPARE(testSupport::readAll(bookPath()),
                 testSupport::crlfLines(
                     {"Ann,10.0.0.200,X", "Bob,10.0.0.7,X", "Carl,10.0.0.9,X", "Dora,10.0.0.4,X"}));
    }

    // OK writes the book on a thread of its own: on a slow disk the other windows go on while
    // this one takes no input (its close box included); it closes once the book is written.
    void okOnASlowDisk()
    {
        writeBook({"Carl,10.0.0.9,X"});
        copies();
        frmSearchNetwork *w = open();
        QVERIFY(finished());
        select({"Bob <10.0.0.7>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        const testSupport::Ticker ticker;
        const testSupport::SlowSyncs slow(1500); // the book's sync: 1.5 s on the windows' thread
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(!w->isEnabled());
        w->close();
        QVERIFY(m_window && !m_window->isUnloading());
        QVERIFY(testSupport::waitForAnswer(w));
        QVERIFY2(ticker.longestGap() < 1000,
                 qPrintable(QStringLiteral("the windows waited %1 ms").arg(ticker.longestGap())));
        QVERIFY(!m_window || m_window->isUnloading());
        QCOMPARE(testSupport::readAll(bookPath()),
                 testSupport::crlfLines({"Bob,10.0.0.7,X", "Carl,10.0.0.9,X"}));
    }

    void fullBookTakesNoMore()
    {
        QStringList full;
        for (int i = 0; i < maxEmployees; ++i)
            full << QStringLiteral("n%1,10.0.1.%2,X").arg(i, 3, 10, QChar('0')).arg(i);
        writeBook(full);
        copies();
        frmSearchNetwork *w = open();
        QVERIFY(finished());
        select({"Bob <10.0.0.7>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        QCOMPARE(messageBoxText(), addressBookFullNotice());
        closeMessageBox();
        QCOMPARE(w->lstUsers->count(), maxEmployees);
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(testSupport::waitForAnswer(w));
        QCOMPARE(testSupport::readAll(bookPath()), testSupport::crlfLines(full));

        // A book that filled up while the window was open: the additions that no longer fit are
        // refused with the notice, nothing stored is lost.
        writeBook(full.mid(1));
        w = open();
        QVERIFY(finished());
        select({"Bob <10.0.0.7>", "Me <10.0.0.1>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        QCOMPARE(messageBoxText(), addressBookFullNotice()); // the second does not fit
        closeMessageBox();
        writeBook(full);
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(testSupport::waitForAnswer(w));
        QCOMPARE(messageBoxText(), addressBookFullNotice());
        QCOMPARE(testSupport::readAll(bookPath()), testSupport::crlfLines(full));
    }

    void unreadableBookIsNotWrittenOver()
    {
        copies();
        frmSearchNetwork *w = open();
        QVERIFY(finished());
        select({"Bob <10.0.0.7>"});
        QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
        QVERIFY(QDir(m_dir->path()).mkdir("employee.dat"));
        QTest::mouseClick(w->cmdOk, Qt::LeftButton);
        QVERIFY(testSupport::waitForAnswer(w));
        QCOMPARE(messageBoxText(), employeeReadFailedNotice());
        QVERIFY(w->isVisible() && !w->isUnloading()); // the user can still cancel
        closeMessageBox();
    }
};

QTEST_MAIN(tst_frmSearchNetwork)
#include "tst_frmSearchNetwork.moc"
