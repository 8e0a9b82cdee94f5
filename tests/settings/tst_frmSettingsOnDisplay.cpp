// The settings window on an X display under a window manager, driven by real key and pointer
// events: Tab and Shift+Tab leave every box, an address typed as a person types it (with its
// dots) lands in its four boxes and is saved, an address that is no address is never saved,
// Esc cancels, the first set-up takes the name at once, and a notice opens centred over the
// window.
#include "app/frmServer.h"
#include "common/serverHarness.h"
#include "common/settingsWindowSupport.h"
#include "common/testSupport.h"
#include "common/xDisplay.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/legacyText.h"
#include "settings/frmSettings.h"
#include "settings/yourData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using testSupport::XDisplay;

namespace
{
// How a box is reached in the window: the page it is on and the box itself.
enum class Box { Days, OwnAddress1, OwnAddress4, Name, Group1, EntryName, EntryAddress2 };
} // namespace
Q_DECLARE_METATYPE(Box)

class tst_frmSettingsOnDisplay : public QObject
{
    Q_OBJECT

    testSupport::ScriptedDialogs m_dialogs;
    std::unique_ptr<ProgramContext> m_context; // one per test
    QTemporaryDir *m_dir = nullptr;
    QPointer<frmSettings> m_window;

    QString dir() const { return m_dir->path(); }
    const XDisplay &x() const { return *XDisplay::current(); }
    QStringList savedLines() const
    {
        QStringList lines;
        lines = legacy::readLines(QDir(dir()).filePath("yourdata.dat")).valueOr({});
        return lines;
    }

    // "Settings..." with yourdata.dat present (three days kept in the trash) and one colleague.
    frmSettings *openSaved()
    {
        yourData d = yourData::firstSetupDefaults("Ann", "10.0.0.5", dir(), false);
        d.trashDays = 3;
        if (!saveYourData(dir(), d))
            return nullptr;
        testSupport::writeAll(QDir(dir()).filePath("employee.dat"), "Bob,10.0.0.6,X\r\n");
        testSupport::startupWindow()->startSettings = true;
        return showManaged();
    }
    // The first set-up: no yourdata.dat yet.
    frmSettings *openFirstSetup()
    {
        testSupport::startupWindow()->startSettings = false;
        frmSettings *s = frmSettings::instance();
        s->load();
        testSupport::startupWindow()->startSettings = true;
        return showManaged();
    }
    frmSettings *showManaged()
    {
        m_window = frmSettings::instance();
        m_window->move(150, 100);
        m_window->show();
        if (!XDisplay::waitForManaged(m_window))
            return nullptr;
        return m_window;
    }
    bool click(QWidget *w, QPoint at = QPoint(-1, -1))
    {
        if (at == QPoint(-1, -1))
            at = w->rect().center();
        return x().pointerTo(w->mapToGlobal(at)) &&
               x().xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    bool turnTo(frmSettings *s, int page)
    {
        return click(s->tabs->tabBar(), s->tabs->tabBar()->tabRect(page).center()) &&
               QTest::qWaitFor([&] { return s->tabs->currentIndex() == page; }, 10000);
    }
    static QWidget *focused() { return QApplication::focusWidget(); }

private slots:
    void initTestCase() { DORVANE_REQUIRE_X(); }
    void cleanupTestCase() { delete frmServer::instance(); }
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QDir(dir()).mkpath(QStringLiteral("Sounds"));
        ProgramOptions options;
        options.mainDir = dir();
        options.localIp = [] { return QStringLiteral("10.0.0.5"); };
        options.dialogs = &m_dialogs;
        m_context = std::make_unique<ProgramContext>(options);
        m_dialogs.clear();
    }
    void cleanup()
    {
        testSupport::unloadAllForms();
        m_context.reset();
        delete m_dir;
        m_dir = nullptr;
    }

    // Tab and Shift+Tab always move the focus, whatever the box's key filter takes; a digit
    // typed after Tab never reaches the box that was left.
    void tabLeavesEveryBox_data()
    {
        QTest::addColumn<Box>("box");
        QTest::newRow("trash days") << Box::Days;
        QTest::newRow("own address box 1") << Box::OwnAddress1;
        QTest::newRow("own address box 4") << Box::OwnAddress4;
        QTest::newRow("own name") << Box::Name;
        QTest::newRow("group name 1") << Box::Group1;
        QTest::newRow("entry name") << Box::EntryName;
        QTest::newRow("entry address box 2") << Box::EntryAddress2;
    }
    void tabLeavesEveryBox()
    {
        QFETCH(Box, box);
        frmSettings *s = openSaved();
        QVERIFY(s);
        QLineEdit *edit = nullptr;
        switch (box) {
        case Box::Days:
            QVERIFY(turnTo(s, frmSettings::PageGeneral));
            edit = s->txtDays;
            break;
        case Box::OwnAddress1:
            edit = s->yourIP[1];
            break;
        case Box::OwnAddress4:
            edit = s->yourIP[4];
            break;
        case Box::Name:
            edit = s->txtYourName;
            break;
        case Box::Group1:
            QVERIFY(turnTo(s, frmSettings::PageGroups));
            edit = s->txtGroup[1];
            break;
        case Box::EntryName:
        case Box::EntryAddress2:
            QVERIFY(turnTo(s, frmSettings::PageUsers));
            QVERIFY(click(s->lstEmployees->viewport(),
                          s->lstEmployees->visualItemRect(s->lstEmployees->item(0)).center()));
            QTRY_COMPARE(s->selectedRow(), 0);
            edit = box == Box::EntryName ? s->txtName : s->ip[2];
            break;
        }
        const QString before = edit->text();
        QVERIFY(click(edit));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(edit));
        QVERIFY(x().key(QStringLiteral("Tab")));
        QTRY_VERIFY(focused() != edit);
        QWidget *next = focused();
        QVERIFY(x().type(QStringLiteral("7")));
        QCOMPARE(edit->text(), before);
        QVERIFY(x().key(QStringLiteral("shift+Tab")));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(edit));
        QVERIFY(next != edit);
        if (box == Box::Days) {
            // The days saved are the days shown: 3, not 37 or 73.
            QVERIFY(click(s->cmdOk));
            QTRY_VERIFY(!m_window || m_window->isUnloading());
            QCOMPARE(savedLines().value(13), QStringLiteral("3"));
        }
    }

    // A dotted address typed into the first box goes box by box: the three digits of a part
    // move on by themselves, and a dot moves on only when the part is not yet complete.
    void addressTypedWithDots_data()
    {
        QTest::addColumn<bool>("ownAddress");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("own: three-digit parts")
            << true << "172.16.10.200" << QStringList{"172", "16", "10", "200"};
        QTest::newRow("own: short parts") << true << "10.0.0.7" << QStringList{"10", "0", "0", "7"};
        QTest::newRow("own: a dot in the last box is dropped")
            << true << "1.2.3.4.5" << QStringList{"1", "2", "3", "45"};
        QTest::newRow("entry: three-digit parts")
            << false << "172.16.10.200" << QStringList{"172", "16", "10", "200"};
        QTest::newRow("entry: short parts") << false << "10.0.0.7" << QStringList{"10", "0", "0", "7"};
    }
    void addressTypedWithDots()
    {
        QFETCH(bool, ownAddress);
        QFETCH(QString, typed);
        QFETCH(QStringList, boxes);
        frmSettings *s = openSaved();
        QVERIFY(s);
        const std::array<QLineEdit *, 5> &field = ownAddress ? s->yourIP : s->ip;
        if (!ownAddress) {
            QVERIFY(turnTo(s, frmSettings::PageUsers));
            QVERIFY(click(s->cmdNew));
            QTRY_COMPARE(focused(), static_cast<QWidget *>(s->txtName));
            QVERIFY(x().type(QStringLiteral("Dan")));
        }
        QVERIFY(click(field[1]));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(field[1]));
        QVERIFY(x().type(typed));
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(field[k]->text(), boxes[k - 1]);
        const QString address = boxes.join(u'.');
        if (!ownAddress) {
            QVERIFY(click(s->cmdAdd));
            QTRY_COMPARE(s->lstEmployees->count(), 2);
            QCOMPARE(s->employeeAddresses.value(1), address);
        }
        QVERIFY(click(s->cmdOk));
        QTRY_VERIFY(!m_window || m_window->isUnloading());
        if (ownAddress)
            QCOMPARE(savedLines().value(1), address);
        else
            QVERIFY(testSupport::readAll(QDir(dir()).filePath("employee.dat"))
                        .contains(("Dan," + address).toLatin1()));
    }

    // What is not an address is refused, by OK and by turning the page, and never saved.
    void noAddressNeverSaved()
    {
        frmSettings *s = openSaved();
        QVERIFY(s);
        QVERIFY(click(s->yourIP[2]));
        QTRY_COMPARE(focused(), static_cast<QWidget *>(s->yourIP[2]));
        QVERIFY(x().type(QStringLiteral("1a")));
        QCOMPARE(s->yourIP[2]->text(), QStringLiteral("1a"));
        const QByteArray before = testSupport::readAll(QDir(dir()).filePath("yourdata.dat"));
        QVERIFY(click(s->cmdOk));
        QTRY_COMPARE(frmMessageBox::shownText(), QStringLiteral("Incorrect IP Address!"));
        testSupport::closeMessageBox();
        QVERIFY(turnTo(s, frmSettings::PageGeneral) == false);
        QCOMPARE(s->tabs->currentIndex(), int(frmSettings::PageAddress));
        QTRY_COMPARE(frmMessageBox::shownText(), QStringLiteral("Incorrect IP Address!"));
        testSupport::closeMessageBox();
        QVERIFY(m_window && m_window->isVisible());
        QCOMPARE(testSupport::readAll(QDir(dir()).filePath("yourdata.dat")), before);
    }

    // The first set-up takes the name as soon as it shows; Esc is Cancel and writes nothing.
    void firstSetupTakesTheNameAndEscCancels()
    {
        frmSettings *s = openFirstSetup();
        QVERIFY(s);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(s->txtYourName));
        QVERIFY(x().type(QStringLiteral("Ann")));
        QCOMPARE(s->txtYourName->text(), QStringLiteral("Ann"));
        QVERIFY(x().key(QStringLiteral("Escape")));
        QTRY_VERIFY(!m_window || m_window->isUnloading());
        QVERIFY(!QFile::exists(QDir(dir()).filePath("yourdata.dat")));
    }

    // "Error" opens centred over the window the user works in, under the window manager.
    void noticeCentredOverTheWindow()
    {
        frmSettings *s = openFirstSetup();
        QVERIFY(s);
        QVERIFY(turnTo(s, frmSettings::PageSounds) == false); // no name yet
        QTRY_COMPARE(frmMessageBox::shownText(), QStringLiteral("You did not enter your name!"));
        frmMessageBox *box = Form::existingSingle<frmMessageBox>();
        QVERIFY(XDisplay::waitForManaged(box));
        const QImage shot = x().screenshot();
        XDisplay::keep(shot, QStringLiteral("settingsNoticeOnDisplay"));
        const QPoint off = box->frameGeometry().center() - s->frameGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
                 qPrintable(QStringLiteral("box at %1,%2, window centre %3,%4")
                                .arg(box->frameGeometry().center().x())
                                .arg(box->frameGeometry().center().y())
                                .arg(s->frameGeometry().center().x())
                                .arg(s->frameGeometry().center().y())));
    }
};

DORVANE_TEST_ON_X_MAIN(tst_frmSettingsOnDisplay)
#include "tst_frmSettingsOnDisplay.moc"
