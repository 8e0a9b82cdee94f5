// The group viewer: its design state, the caption rule and the sorted member lists.
#include "platform/legacyText.h"
#include "settings/frmGroups.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its own viewer. Cleanup unloads every open Form and runs the deletions they
// posted, so no viewer from one test is still there in the next.
class tst_frmGroups : public QObject
{
    Q_OBJECT

    static QStringList members(frmGroups *viewer, int k)
    {
        // Collects the texts of group list k in the order the list shows them, so a comparison
        // checks the sorting as well as the members; k runs from 1 to 10 in these tests.
        QStringList out;
        for (int i = 0; i < viewer->lstGroup[k]->count(); ++i)
            out << viewer->lstGroup[k]->item(i)->text();
        return out;
    }

private slots:
    void cleanup()
    {
        for (Form *f : Form::forms())
            f->unload();
        // DeferredDelete events are delivered here rather than at a later turn of the event loop,
        // so objects released with deleteLater are gone before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void designState()
    {
        auto *viewer = new frmGroups;
        viewer->show();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("User Groups"));
        // Every one of the ten groups starts uncaptioned: an empty label and a disabled list
        // painted in the scroll-bar colour.
        for (int k = 1; k <= 10; ++k) {
            QVERIFY(viewer->lblGroup[k]->text().isEmpty());
            QVERIFY(!viewer->lstGroup[k]->isEnabled());
            QCOMPARE(viewer->lstGroup[k]->palette().color(QPalette::Base),
                     legacy::systemColor(legacy::ScrollBars));
        }
        // The off-screen box takes the focus, so no list shows one.
        QCOMPARE(viewer->focusWidget(), static_cast<QWidget *>(viewer->Text1));
        // The box that takes the focus lies wholly outside the window's rectangle, so it is never
        // seen.
        QVERIFY(!viewer->rect().intersects(viewer->Text1->geometry()));
    }

    void captionRule_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("named") << "Sales" << true;
        QTest::newRow("unnamed") << "" << false;
    }
    void captionRule()
    {
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        auto *viewer = new frmGroups;
        viewer->setGroupCaption(4, caption);
        QCOMPARE(viewer->lstGroup[4]->isEnabled(), enabled);
        QCOMPARE(viewer->lstGroup[4]->palette().color(QPalette::Base),
                 legacy::systemColor(enabled ? legacy::WindowBackground : legacy::ScrollBars));
        // An empty caption later changes nothing.
        viewer->setGroupCaption(4, QString());
        QCOMPARE(viewer->lstGroup[4]->isEnabled(), enabled);
        viewer->unload();
    }

    void membersSorted()
    {
        auto *viewer = new frmGroups;
        viewer->show();
        viewer->setGroupCaption(1, "Sales");
        viewer->setGroupCaption(6, "Support");
        for (const char *name : {"bob", "Alice", "carl", "Bea", "alan"})
            viewer->addMember(1, name);
        viewer->addMember(6, "Zed");
        // The members are added as bob, Alice, carl, Bea, alan and come out in alphabetical order
        // ignoring letter case.
        QCOMPARE(members(viewer, 1), (QStringList{"alan", "Alice", "Bea", "bob", "carl"}));
        QCOMPARE(members(viewer, 6), QStringList{"Zed"});
        QTemporaryDir dir;
        const QImage shot = viewer->grab().toImage();
        // Only the copy in the temporary folder must be written; the copy in the build's
        // screenshot folder is saved without a check.
        QVERIFY(shot.save(QDir(dir.path()).filePath("groups.png")));
        const QString shots = QDir(DORVANE_BUILD_DIR).filePath("screenshots");
        QDir().mkpath(shots);
        shot.save(QDir(shots).filePath("groups-viewer.png"));
        // Each list, mapped into the viewer's coordinates, must lie fully inside the window.
        for (int k = 1; k <= 10; ++k)
            QVERIFY(viewer->rect().contains(
                QRect(viewer->lstGroup[k]->mapTo(viewer, QPoint()), viewer->lstGroup[k]->size())));
    }
};

QTEST_MAIN(tst_frmGroups)
#include "tst_frmGroups.moc"
