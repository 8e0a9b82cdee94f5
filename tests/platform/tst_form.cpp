#include "platform/Form.h"
#include "platform/frmMessageBox.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
class Probe : public Form
{
public:
    explicit Probe(const QString &tag = QString()) : Form(tag) {}
    int loads = 0;
    int activations = 0;
    bool refuse = false;
    QList<CloseReason> reasons;
    bool unloadInsideActivate = false;
    std::function<void()> whenAsked; // runs when asked to unload, before the answer

protected:
    void Form_Load() override { ++loads; }
    void Form_Activate() override
    {
        ++activations;
        if (unloadInsideActivate)
            unload();
    }
    void Form_QueryUnload(bool &cancel, CloseReason reason) override
    {
        reasons.append(reason);
        if (whenAsked)
            whenAsked();
        cancel = refuse;
    }
};

class Shared : public Form
{
public:
    Shared() : Form(QStringLiteral("Shared")) {}
};
} // namespace

class tst_form : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (Form *f : Form::forms()) {
            if (auto *p = dynamic_cast<Probe *>(f)) {
                p->refuse = false;
                p->whenAsked = nullptr;
            }
            f->unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void loadRunsOnce()
    {
        auto *form = new Probe;
        form->load();
        form->load();
        form->show();
        form->show();
        QCOMPARE(form->loads, 1);
    }

    void unloadAsksWithReason_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("reason");
        QTest::newRow("code, agreed") << false << int(CloseReason::Code);
        QTest::newRow("close box, agreed") << false << int(CloseReason::User);
        QTest::newRow("code, refused") << true << int(CloseReason::Code);
        QTest::newRow("close box, refused") << true << int(CloseReason::User);
    }
    void unloadAsksWithReason()
    {
        QFETCH(bool, refuse);
        QFETCH(int, reason);
        QPointer<Probe> form = new Probe;
        form->show();
        form->refuse = refuse;
        if (CloseReason(reason) == CloseReason::User)
            form->close(); // as the frame's close box does
        else
            form->unload(CloseReason(reason));
        QCOMPARE(form->reasons, QList<CloseReason>{CloseReason(reason)});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(form.isNull(), !refuse);
        if (refuse) {
            QVERIFY(form->isVisible());
            QVERIFY(Form::forms().contains(form.data()));
        }
    }

    void registryKeepsLoadOrder()
    {
        auto *a = new Probe(QStringLiteral("ServerWindow"));
        auto *b = new Probe(QStringLiteral("Other"));
        auto *c = new Probe(QStringLiteral("ServerWindow"));
        c->load();
        a->load();
        b->load();
        QCOMPARE(Form::forms(), (QList<Form *>{c, a, b}));
        QCOMPARE(Form::formsWithTag(QStringLiteral("ServerWindow")), (QList<Form *>{c, a}));
        a->unload();
        QCOMPARE(Form::forms(), (QList<Form *>{c, b}));
    }

    void lastUnloadIsAnnounced()
    {
        QSignalSpy spy(FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        auto *a = new Probe;
        auto *b = new Probe;
        a->load();
        b->load();
        b->refuse = true;
        a->unload();
        QVERIFY(!b->unload());
        QCOMPARE(spy.count(), 0);
        b->refuse = false;
        QVERIFY(b->unload());
        QCOMPARE(spy.count(), 1);
    }

    void activationOnShowAndOnSwitch()
    {
        auto *a = new Probe;
        auto *b = new Probe;
        a->show();
        QCOMPARE(a->activations, 1);
        b->show();
        QCOMPARE(b->activations, 1);
        // Back to a from the program's other window.
        a->activateWindow();
        QTRY_COMPARE(a->activations, 2);
        // Showing an already active form again is no new activation.
        a->show();
        QCOMPARE(a->activations, 2);
        QCOMPARE(Form::activeForm(), a);
    }

    void unloadInsideOwnHandlerIsSafe()
    {
        QPointer<Probe> form = new Probe;
        form->unloadInsideActivate = true;
        form->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
        QVERIFY(Form::forms().isEmpty());
    }

    // Every Qt way of showing a form loads and registers it first.
    void anyShowingLoadsFirst_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("QWidget::show") << 0;
        QTest::newRow("setVisible") << 1;
        QTest::newRow("a timer") << 2;
        QTest::newRow("a queued call") << 3;
        QTest::newRow("QWidget::showMinimized") << 4;
    }
    void anyShowingLoadsFirst()
    {
        QFETCH(int, way);
        auto *form = new Probe;
        QWidget *widget = form;
        switch (way) {
        case 0:
            widget->show();
            break;
        case 1:
            widget->setVisible(true);
            break;
        case 2:
            QTimer::singleShot(0, widget, &QWidget::show);
            break;
        case 3:
            QMetaObject::invokeMethod(widget, "show", Qt::QueuedConnection);
            break;
        case 4:
            widget->showMinimized();
            break;
        }
        QTRY_VERIFY(form->isVisible());
        QCOMPARE(form->loads, 1);
        QVERIFY(form->isLoaded());
        QVERIFY(Form::forms().contains(form));
    }
    void unloadedFormIsNeverShown()
    {
        QPointer<Probe> form = new Probe;
        form->load();
        form->unload();
        static_cast<QWidget *>(form.data())->show();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->loads, 1);
    }

    // A form the program hides and shows again runs its activation again (a hidden form is
    // no longer the program's active form).
    void hiddenAndShownAgainActivates()
    {
        auto *a = new Probe;
        a->show();
        QCOMPARE(a->activations, 1);
        QCOMPARE(Form::activeForm(), a);
        a->hide();
        QVERIFY(Form::activeForm() == nullptr);
        a->show();
        QCOMPARE(a->activations, 2);
        QCOMPARE(Form::activeForm(), a);
        // The window system's echo of that showing is no third activation.
        QTest::qWait(50);
        QCOMPARE(a->activations, 2);
    }

    // The desktop session's end reaches every form's closing rules with the session reason,
    // newest first; the first form goes next, only when every other form went, and a form that
    // goes with the program goes last.
    void sessionEndAsksEveryForm_data()
    {
        QTest::addColumn<bool>("oneRefuses");
        QTest::newRow("every form agrees") << false;
        QTest::newRow("one form stays") << true;
    }
    void sessionEndAsksEveryForm()
    {
        QFETCH(bool, oneRefuses);
        QPointer<Probe> first = new Probe;
        QPointer<Probe> staying = new Probe;
        QPointer<Probe> middle = new Probe;
        QPointer<Probe> last = new Probe;
        staying->setGoesWithProgram(true);
        for (Probe *p : {first.data(), staying.data(), middle.data(), last.data()})
            p->show();
        middle->refuse = oneRefuses;
        QList<Probe *> order;
        QObject watching; // the notes end with the test
        for (Probe *p : {first.data(), staying.data(), middle.data(), last.data()})
            connect(p, &Form::unloaded, &watching, [&order, p] { order.append(p); });
        QSessionManager *manager = qApp->findChild<QSessionManager *>();
        QVERIFY(manager);
        emit qApp->commitDataRequest(*manager);
        QCOMPARE(last->reasons, QList<CloseReason>{CloseReason::Session});
        QCOMPARE(middle->reasons, QList<CloseReason>{CloseReason::Session});
        QVERIFY(last->isUnloading());
        if (oneRefuses) {
            QVERIFY(middle->isVisible() && !middle->isUnloading());
            QVERIFY(first->reasons.isEmpty());
            QVERIFY(!first->isUnloading());
            QVERIFY(staying->reasons.isEmpty());
            QCOMPARE(Form::forms(), (QList<Form *>{first, staying, middle}));
        } else {
            QCOMPARE(first->reasons, QList<CloseReason>{CloseReason::Session});
            QCOMPARE(order, (QList<Probe *>{last, middle, first, staying}));
            QVERIFY(Form::forms().isEmpty());
        }
    }

    // The shut-down's walk asks every form but the keeper and those that go with the program,
    // newest first, and brings the forms that refuse before the user: a hidden one is shown and
    // the newest of them is the active form; a minimised one stays in the taskbar.
    void shutDownWalk_data()
    {
        QTest::addColumn<QString>("refusing"); // "", "hidden", "shown", "minimised", "two hidden"
        QTest::newRow("every form goes") << "";
        QTest::newRow("a hidden form refuses") << "hidden";
        QTest::newRow("a shown form behind others refuses") << "shown";
        QTest::newRow("a minimised form refuses") << "minimised";
        QTest::newRow("two hidden forms refuse") << "two hidden";
    }
    void shutDownWalk()
    {
        QFETCH(QString, refusing);
        QPointer<Probe> keeper = new Probe;
        keeper->load();
        QPointer<Probe> counter = new Probe;
        counter->setGoesWithProgram(true);
        counter->show();
        QPointer<Probe> older = new Probe;
        QPointer<Probe> newer = new Probe;
        QPointer<Probe> front = new Probe;
        older->load();
        newer->load();
        if (refusing == "shown")
            newer->show();
        if (refusing == "minimised")
            newer->showMinimized();
        newer->refuse = !refusing.isEmpty();
        older->refuse = refusing == "two hidden";
        front->show();
        QList<Probe *> asked;
        QObject watching; // the notes end with the test
        for (Probe *p : {keeper.data(), counter.data(), older.data(), newer.data(), front.data()})
            connect(p, &Form::unloaded, &watching, [&asked, p] { asked.append(p); });

        const bool allWent = Form::unloadOthers(keeper, CloseReason::Code);

        QCOMPARE(allWent, refusing.isEmpty());
        QVERIFY(keeper->reasons.isEmpty() && counter->reasons.isEmpty());
        QVERIFY(!keeper->isUnloading() && !counter->isUnloading());
        QCOMPARE(front->reasons, QList<CloseReason>{CloseReason::Code});
        QCOMPARE(newer->reasons, QList<CloseReason>{CloseReason::Code});
        QCOMPARE(older->reasons, QList<CloseReason>{CloseReason::Code});
        if (refusing.isEmpty()) {
            QCOMPARE(asked, (QList<Probe *>{front, newer, older}));
            QCOMPARE(Form::forms(), (QList<Form *>{keeper, counter}));
            return;
        }
        QVERIFY(newer && !newer->isUnloading());
        if (refusing == "minimised") {
            QVERIFY(newer->isMinimized());
            QVERIFY(Form::activeForm() != newer);
        } else {
            QVERIFY(newer->isVisible() && !newer->isMinimized());
            QCOMPARE(Form::activeForm(), newer.data());
        }
        QCOMPARE(older && !older->isUnloading(), refusing == "two hidden");
        if (refusing == "two hidden")
            QVERIFY(older->isVisible());
    }

    // A window that refuses tells why in the shared message box. The walk does not take that
    // notice away, wherever the box stood in the walk's order (older than the window: the walk
    // would reach it next), and the program stays.
    void noticeOfARefusalStays_data()
    {
        QTest::addColumn<QString>("box"); // before the walk: "", "older", "newer"
        QTest::newRow("no box open") << "";
        QTest::newRow("a box older than the window") << "older";
        QTest::newRow("a box newer than the window") << "newer";
    }
    void noticeOfARefusalStays()
    {
        QFETCH(QString, box);
        const QString why = QStringLiteral("You must acknowledge or reply to this message!");
        QPointer<Probe> keeper = new Probe;
        keeper->load();
        if (box == "older")
            frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));
        QPointer<Probe> refusing = new Probe;
        refusing->refuse = true;
        refusing->whenAsked = [why] { frmMessageBox::Mes(why); };
        refusing->show();
        QPointer<Probe> other = new Probe;
        other->load();
        if (box == "newer")
            frmMessageBox::Mes(QStringLiteral("You did not enter your name!"));

        QVERIFY(!Form::unloadOthers(keeper, CloseReason::Code));

        QCOMPARE(refusing->reasons, QList<CloseReason>{CloseReason::Code});
        QVERIFY(refusing && !refusing->isUnloading() && refusing->isVisible());
        QVERIFY(!other || other->isUnloading());
        QCOMPARE(frmMessageBox::shownText(), why);
        QPointer<frmMessageBox> notice = Form::existingSingle<frmMessageBox>();
        QVERIFY(notice && notice->isVisible());
        QVERIFY(!notice->isUnloading());

        // The next walk, with the notice read and the window agreeing, takes everything.
        notice->cmdOk_Click();
        refusing->refuse = false;
        refusing->whenAsked = nullptr;
        QVERIFY(Form::unloadOthers(keeper, CloseReason::Code));
        QCOMPARE(Form::forms(), QList<Form *>{keeper});
    }

    void singleIsSharedUntilUnloaded()
    {
        Shared *first = Form::single<Shared>();
        QCOMPARE(Form::single<Shared>(), first);
        QCOMPARE(Form::existingSingle<Shared>(), first);
        first->load();
        first->unload();
        QVERIFY(Form::existingSingle<Shared>() == nullptr);
        Shared *second = Form::single<Shared>();
        QVERIFY(second != first);
        second->unload();
    }

    // A frame is moved just far enough to lie wholly in the area; one larger than the area
    // keeps its top left corner in view.
    void frameMovedIntoTheArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("inside") << QRect(100, 100, 300, 200) << QPoint(100, 100);
        QTest::newRow("filling it exactly") << QRect(0, 30, 1024, 738) << QPoint(0, 30);
        QTest::newRow("off the left") << QRect(-50, 300, 300, 120) << QPoint(0, 300);
        QTest::newRow("below, bottom left corner") << QRect(-50, 700, 300, 120) << QPoint(0, 648);
        QTest::newRow("off the right by one") << QRect(725, 100, 300, 120) << QPoint(724, 100);
        QTest::newRow("above the work area") << QRect(500, 0, 300, 120) << QPoint(500, 30);
        QTest::newRow("wider than the area") << QRect(200, 100, 1569, 120) << QPoint(0, 100);
        QTest::newRow("taller than the area") << QRect(200, 100, 300, 900) << QPoint(200, 30);
    }
    void frameMovedIntoTheArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QPoint, placed);
        // A screen of 1024 x 768 with a panel of 30 pixels along its top.
        QCOMPARE(Form::onScreen(frame, QRect(0, 30, 1024, 738)), placed);
    }

    // A window the program places opens wholly on its screen; one the user has moved since
    // stays where the user put it when it is shown again.
    void placedWindowOpensOnScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        auto *form = new Probe;
        form->resize(300, 120);
        form->move(area.left() - 50, area.bottom() - 40);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY2(area.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(form->x()).arg(form->y())));

        const QPoint moved = QPoint(area.right() - 100, area.top() + 10);
        form->move(moved);
        form->show();
        QCOMPARE(form->pos(), moved);
    }
};

QTEST_MAIN(tst_form)
#include "tst_form.moc"
