// The settings pages on their own, without the window: each page loads and saves its own part
// of the settings and leaves every other value as it found it, and the "Groups" page tells
// which groups are named as their names come and go.
#include "settings/SettingsPages.h"
#include "settings/yourData.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace
{
enum class PageKind { Address, Sounds, Colors, Display, General };

// The fifteen values of the settings file as text, in the file's order.
QStringList valuesOf(const yourData &d)
{
    auto sound = [](const SoundSetting &s) { return QString::number(s.play) + QLatin1Char('|') + s.file; };
    QStringList out{d.ownName,
                    d.ownAddress,
                    sound(d.normalSound),
                    sound(d.urgentSound),
                    QString::number(int(d.notifyStyle)),
                    d.passwordCode.value_or(QStringLiteral("<none>"))};
    for (qint32 c : d.windowColors)
        out << QString::number(c);
    out << QString::number(int(d.deleteMode)) << QString::number(int(d.autoAddMode))
        << QString::number(d.saveSentSetting) << QString::number(d.trashDays)
        << QString::number(int(d.toolbarStyle));
    return out;
}

// Settings with a value in every line that differs from those of `untouched`.
yourData sample()
{
    yourData d;
    d.ownName = QStringLiteral("Bob Smith");
    d.ownAddress = QStringLiteral("192.168.1.20");
    d.normalSound = {true, QStringLiteral("/snd/a,b.wav")};
    d.urgentSound = {true, QStringLiteral("/snd/u.wav")};
    d.notifyStyle = NotifyStyle::CountBox;
    d.passwordCode = QStringLiteral("kept as it was read");
    d.windowColors = {65280, 0, 16711680, 8421504};
    d.deleteMode = DeleteMode::TrashFolder;
    d.autoAddMode = AutoAddMode::AutoAddLock;
    d.saveSentSetting = true;
    d.trashDays = 45;
    d.toolbarStyle = ToolbarStyle::TextOnly;
    return d;
}

yourData untouched()
{
    yourData d;
    d.ownName = QStringLiteral("untouched");
    d.ownAddress = QStringLiteral("1.2.3.4");
    d.normalSound = {false, QStringLiteral("/untouched.wav")};
    d.urgentSound = {false, QStringLiteral("/untouched.wav")};
    d.notifyStyle = NotifyStyle::Folder;
    d.passwordCode = QStringLiteral("untouched");
    d.windowColors = {1, 2, 3, 4};
    d.deleteMode = DeleteMode::KillMessage;
    d.autoAddMode = AutoAddMode::Unset;
    d.saveSentSetting = false;
    d.trashDays = 7;
    d.toolbarStyle = ToolbarStyle::Unset;
    return d;
}
} // namespace
Q_DECLARE_METATYPE(PageKind)

class tst_settingsPages : public QObject
{
    Q_OBJECT

private slots:
    // A page that saved a value of another page, or lost one of its own, would write a wrong
    // settings file whatever the other pages hold.
    void pageKeepsToItsPart_data()
    {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QList<int>>("lines"); // the file's lines the page owns, from 1
        QTest::newRow("Address") << PageKind::Address << QList<int>{1, 2};
        QTest::newRow("Sounds") << PageKind::Sounds << QList<int>{3, 4};
        QTest::newRow("Display") << PageKind::Display << QList<int>{5, 6};
        QTest::newRow("Colors") << PageKind::Colors << QList<int>{7, 8, 9, 10};
        QTest::newRow("General") << PageKind::General << QList<int>{11, 12, 13, 14, 15};
    }
    void pageKeepsToItsPart()
    {
        QFETCH(PageKind, kind);
        QFETCH(QList<int>, lines);
        bool loading = false;
        const yourData in = sample();
        yourData out = untouched();
        std::unique_ptr<SettingsPage> page;
        bool saved = true;
        switch (kind) {
        case PageKind::Address: {
            auto *p = new AddressPage(loading);
            page.reset(p);
            p->load(in);
            p->save(out);
            break;
        }
        case PageKind::Sounds: {
            auto *p = new SoundsPage(loading);
            page.reset(p);
            p->load(in);
            p->save(out);
            break;
        }
        case PageKind::Display: {
            auto *p = new DisplayPage(loading);
            page.reset(p);
            p->load(in);
            p->showStoredPassword(*in.passwordCode);
            saved = p->save(out);
            break;
        }
        case PageKind::Colors: {
            auto *p = new ColorsPage(loading);
            page.reset(p);
            p->load(in);
            p->save(out);
            break;
        }
        case PageKind::General: {
            auto *p = new GeneralPage(loading);
            page.reset(p);
            p->load(in);
            p->save(out);
            break;
        }
        }
        QVERIFY(saved);
        const QStringList expected = valuesOf(in), before = valuesOf(untouched()), got = valuesOf(out);
        for (int line = 1; line <= yourData::yourDataLineCount; ++line) {
            const QString &want = lines.contains(line) ? expected[line - 1] : before[line - 1];
            QVERIFY2(got[line - 1] == want,
                     qPrintable(QStringLiteral("line %1: %2, not %3").arg(line).arg(got[line - 1], want)));
        }
    }

    // Each change of a name tells whether its group is named, and only the group after the
    // last named one is open for a name.
    void groupsTellWhichAreNamed()
    {
        bool loading = false;
        GroupsPage page(loading);
        QSignalSpy shown(&page, &GroupsPage::groupShown);
        GroupNames names;
        names[0] = QStringLiteral("Sales");
        names[1] = QStringLiteral("Desk");
        page.reload(names);
        QCOMPARE(shown.count(), 2);
        QCOMPARE(shown.at(0), (QVariantList{1, true}));
        QCOMPARE(shown.at(1), (QVariantList{2, true}));
        QCOMPARE(page.names(), names);
        QVERIFY(page.txtGroup[3]->isEnabled());  // the next group may be named
        QVERIFY(!page.txtGroup[4]->isEnabled()); // not the one after

        shown.clear();
        page.txtGroup[2]->clear();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0), (QVariantList{2, false}));
        QVERIFY(!page.txtGroup[3]->isEnabled());
    }
};

QTEST_MAIN(tst_settingsPages)
#include "tst_settingsPages.moc"
