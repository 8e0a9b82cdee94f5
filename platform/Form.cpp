#include "platform/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QScreen>
#include <QSessionManager>

namespace
{
QList<QPointer<Form>> &registry()
{
    static QList<QPointer<Form>> list;
    return list;
}
QPointer<Form> &lastActive()
{
    static QPointer<Form> form;
    return form;
}
// Forms shown from code, in order, whose activation the window system has not echoed yet.
// show() runs the activation at once; the echo that follows later must not count as a second
// activation, even when other forms were shown in between.
QList<QPointer<Form>> &awaitingEcho()
{
    static QList<QPointer<Form>> list;
    return list;
}
// The frame the window manager gave the form framed last (left and top: where its client area
// lies in the frame). A window not framed yet is taken to be framed alike.
QMargins &frameFramedLast()
{
    static QMargins frame;
    return frame;
}
QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}
bool framed(const QWidget *window)
{
    return window->isVisible() && window->frameGeometry() != window->geometry();
}
// The shut-down's walks running now (nested when one asks from inside another), by number.
quint64 &walkNumber()
{
    static quint64 number = 0;
    return number;
}
int &walksRunning()
{
    static int running = 0;
    return running;
}
} // namespace

FormRegistry *FormRegistry::instance()
{
    static FormRegistry *registryObject = new FormRegistry();
    return registryObject;
}

namespace
{
// The desktop session's end reaches the forms' closing rules.
void watchSessionEnd()
{
    static bool watching = false;
    if (watching || !qGuiApp)
        return;
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, FormRegistry::instance(),
                     [](QSessionManager &manager) {
                         if (!Form::endSession() && manager.allowsInteraction()) {
                             manager.cancel();
                             manager.release();
                         }
                     });
}
} // namespace

namespace
{
// The application's style, with its standard icons decoded once and shared: every menu bar
// takes one for its extension button, and every message window has a menu bar.
class SharedIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (option)
            return QProxyStyle::standardIcon(which, option, widget);
        auto it = m_icons.constFind(which);
        if (it == m_icons.constEnd())
            it = m_icons.insert(which, QProxyStyle::standardIcon(which, nullptr, widget));
        return *it;
    }

private:
    mutable QHash<int, QIcon> m_icons;
};

void shareStandardIcons()
{
    if (!qApp || dynamic_cast<SharedIconStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new SharedIconStyle(QApplication::style()->name()));
}
} // namespace

QFont Form::windowFont()
{
    // The windows' controls were sized in pixels for an 8-point sans-serif at 96 dpi. This
    // condensed face, 10 pixels high, has that type's x-height and cap height and is narrow
    // enough that every caption fits its control; pixels, not points, so that a screen's dpi
    // does not change what fits.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(10);
    return font;
}

Form::Form(const QString &tag, QWidget *parent) : QWidget(parent), m_tag(tag)
{
    shareStandardIcons();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(windowFont());
}

Form::~Form()
{
    registry().removeAll(QPointer<Form>(this));
    registry().removeAll(QPointer<Form>());
}

QHash<std::type_index, QPointer<QObject>> &Form::singles()
{
    static QHash<std::type_index, QPointer<QObject>> map;
    return map;
}

void Form::load()
{
    if (m_loaded || m_unloaded)
        return;
    m_loaded = true;
    watchSessionEnd();
    registry().append(this);
    QPointer<Form> self(this);
    Form_Load();
    Q_UNUSED(self);
}

void Form::show()
{
    load();
    if (m_unloaded)
        return;
    const bool wasActive = isActiveWindow();
    QWidget::show();
    raise();
    activateWindow();
    if (!wasActive) {
        awaitingEcho().removeAll(QPointer<Form>(this));
        awaitingEcho().append(this);
    }
    activated();
}

void Form::showMinimized()
{
    load();
    if (m_unloaded)
        return;
    QWidget::showMinimized();
}

void Form::setVisible(bool visible)
{
    if (visible) {
        load();
        if (m_unloaded)
            return;
    }
    // A window the program placed opens on its screen: measured before it opens, or, when the
    // window system framed it before, once it has its opening size.
    const bool placedOpening = visible && isWindow() && !isVisible() && testAttribute(Qt::WA_Moved);
    const bool framedBefore = frameGeometry() != geometry();
    if (visible && walksRunning() > 0)
        m_shownInWalk = walkNumber();
    if (placedOpening && !framedBefore)
        keepOnScreenWhenOpening();
    QWidget::setVisible(visible);
    if (placedOpening && framedBefore)
        keepOnScreenWhenOpening();
    if (!visible) {
        awaitingEcho().removeAll(QPointer<Form>(this));
        if (lastActive() == this)
            lastActive() = nullptr;
    }
}

QMargins Form::frameLike(const QWidget *window)
{
    return window && framed(window) ? frameOf(window) : frameFramedLast();
}

QPoint Form::onScreen(const QRect &frame, const QRect &area)
{
    QPoint at = frame.topLeft();
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - frame.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - frame.height())));
    return at;
}

void Form::keepOnScreen()
{
    if (!isWindow())
        return;
    QRect frame = frameGeometry();
    // What move() places: the frame's top left, or, for a window the window system has but has
    // not framed yet, the client area's.
    QPoint toMoved;
    const bool framedByManager = windowType() == Qt::Window || windowType() == Qt::Dialog;
    if (frame == geometry() && framedByManager && !(windowFlags() & Qt::FramelessWindowHint)) {
        // Not framed yet: the window manager will frame it as it framed the active window (or
        // the program's window it framed last). Known without looking at every window: the
        // program may have thousands.
        const QWidget *active = QApplication::activeWindow();
        const QMargins margins = frameLike(active != this ? active : nullptr);
        if (!margins.isNull()) {
            frame = frame.marginsAdded(margins);
            if (testAttribute(Qt::WA_WState_Created))
                toMoved = QPoint(margins.left(), margins.top());
            else
                frame.translate(margins.left(), margins.top());
        }
    }
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint at = onScreen(frame, screen->availableGeometry());
    if (at != frame.topLeft())
        move(at + toMoved);
}

void Form::keepOnScreenWhenOpening()
{
    // At the size it opens at: a window never resized is given its layout's size on showing.
    if (!testAttribute(Qt::WA_Resized)) {
        adjustSize();
        setAttribute(Qt::WA_Resized, false);
    }
    // Not framed yet: once framed, the place asked for is kept on the screen again with the
    // frame the window manager really gave it (the frame taken before may have been larger).
    m_placeAskedFor = pos();
    m_keepOnScreenWhenFramed = frameGeometry() == geometry();
    keepOnScreen();
}

void Form::keepOnScreenWhenFramed()
{
    m_keepOnScreenWhenFramed = false;
    const QRect frame = frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QPoint at = onScreen(QRect(m_placeAskedFor, frame.size()), screen->availableGeometry());
    if (at != frame.topLeft())
        move(at);
}

bool Form::unload(CloseReason reason)
{
    if (m_unloaded)
        return true;
    if (m_inQueryUnload)
        return false;
    QPointer<Form> self(this);
    if (m_loaded) {
        bool cancel = false;
        m_inQueryUnload = true;
        Form_QueryUnload(cancel, reason);
        if (!self)
            return true;
        m_inQueryUnload = false;
        if (cancel)
            return false;
        Form_Unload();
        if (!self)
            return true;
    }
    m_unloaded = true;
    QWidget::hide();
    registry().removeAll(QPointer<Form>(this));
    registry().removeAll(QPointer<Form>());
    emit unloaded(this);
    deleteLater();
    if (m_loaded && registry().isEmpty())
        emit FormRegistry::instance()->lastFormUnloaded();
    return true;
}

QList<Form *> Form::forms()
{
    QList<Form *> out;
    for (const auto &f : registry())
        if (f && !f->m_unloaded)
            out.append(f.data());
    return out;
}

QList<Form *> Form::formsWithTag(const QString &tag)
{
    QList<Form *> out;
    for (Form *f : forms())
        if (f->tag() == tag)
            out.append(f);
    return out;
}

Form *Form::activeForm()
{
    return lastActive().data();
}

bool Form::unloadOthers(Form *keeper, CloseReason reason)
{
    QList<QPointer<Form>> newestFirst;
    for (Form *form : forms()) {
        if (form != keeper && !form->goesWithProgram())
            newestFirst.prepend(form);
    }
    // A form that comes before the user while the walk runs (a notice of a window that refuses,
    // in the shared message box) stays: the user must see why the program stays.
    const quint64 walk = ++walkNumber();
    ++walksRunning();
    QList<QPointer<Form>> refused;
    for (const QPointer<Form> &form : std::as_const(newestFirst)) {
        if (form && !form->isUnloading() && form->m_shownInWalk != walk && !form->unload(reason) && form)
            refused.prepend(form);
    }
    --walksRunning();
    // In the order they came, so the newest is in front.
    for (const QPointer<Form> &form : std::as_const(refused)) {
        if (form && !form->isUnloading())
            form->showRefused();
    }
    // Also a window that came meanwhile (a notice) keeps the program.
    for (Form *form : forms()) {
        if (form != keeper && !form->goesWithProgram())
            return false;
    }
    return true;
}

void Form::showRefused()
{
    if (m_unloaded || isMinimized())
        return;
    show();
}

bool Form::endSession()
{
    const QList<Form *> loaded = forms();
    if (loaded.isEmpty())
        return true;
    const QPointer<Form> first = loaded.first();
    if (!unloadOthers(first, CloseReason::Session))
        return false;
    if (first && !first->isUnloading() && !first->unload(CloseReason::Session))
        return false;
    const QList<Form *> rest = forms();
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (QPointer<Form> form(*it); form && !form->isUnloading())
            form->unload(CloseReason::Session);
    }
    return forms().isEmpty();
}

void Form::activated()
{
    if (lastActive() == this || m_unloaded)
        return;
    lastActive() = this;
    Form_Activate();
}

void Form::closeEvent(QCloseEvent *event)
{
    // The close box or the system menu. The unload itself hides and deletes the window.
    event->ignore();
    unload(CloseReason::User);
}

bool Form::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        if (isWindow() && framed(this)) {
            const QMargins frame = frameOf(this);
            if (frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0)
                frameFramedLast() = frame;
        }
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Move && m_keepOnScreenWhenFramed && frameGeometry() != geometry())
        keepOnScreenWhenFramed();
    if (event->type() == QEvent::WindowActivate && m_loaded && isVisible()) {
        auto &echoes = awaitingEcho();
        const qsizetype at = echoes.indexOf(QPointer<Form>(this));
        if (at >= 0)
            echoes.remove(0, at + 1); // the echo of a show from code (and of any shown before it)
        else
            activated();
    }
    return QWidget::event(event);
}

std::function<bool()> waitWithoutInput(QWidget *window, QWidget *alsoWaiting)
{
    // A window that takes no input loses its focus: it goes back to where it was.
    const QPointer<QWidget> focused = window->focusWidget();
    window->setEnabled(false);
    window->setCursor(Qt::WaitCursor);
    if (alsoWaiting)
        alsoWaiting->setEnabled(false);
    return [window = QPointer(window), alsoWaiting = QPointer(alsoWaiting), focused] {
        if (alsoWaiting)
            alsoWaiting->setEnabled(true);
        if (!window)
            return false;
        window->setEnabled(true);
        window->unsetCursor();
        if (focused && focused->isEnabled() && focused->window() == window)
            focused->setFocus(Qt::OtherFocusReason);
        return true;
    };
}
