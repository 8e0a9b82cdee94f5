/*
 * Builds picture-button toolbars from plain widgets: each PictureBox paints one pixmap, sizes
 * itself to it, and passes its mouse events to std::function hooks. ImageToolbar makes rest, hover
 * and disabled boxes per family, plus the band frames and overlays, and wires the hooks to
 * hoverStart, press and release. A pointer move over a rest box swaps in the hover box and starts
 * a 100 ms timer. Each timer_Timer tick compares the cursor with the polled family's rest box and
 * ends the hover once it has left. A press on the hover box shows the framed rest box and grabs
 * the mouse; the release restores the look and runs the action only if the cursor is still inside.
 */
#include "toolbar/ImageToolbar.h"

#include <QCursor>
#include <QFrame>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

// ---- PictureBox ----

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    // Tracking delivers moves with no button held, which is the only kind hoverStart accepts.
    setMouseTracking(true);
    // Stays zero-sized until setEmptySize or setPicture gives it a size.
    resize(0, 0);
}

void PictureBox::setEmptySize(const QSize &size)
{
    m_emptySize = size;
    fitToPicture();
}

void PictureBox::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    fitToPicture();
    update();
}

void PictureBox::setFramed(bool framed)
{
    if (m_framed == framed)
        return;
    m_framed = framed;
    fitToPicture();
    update();
}

void PictureBox::fitToPicture()
{
    // deviceIndependentSize divides by the pixmap's device pixel ratio, so a 54 x 42 pixmap at
    // ratio 2 gives 27 x 21, and framed that becomes 29 x 23.
    const QSize size = m_picture.isNull() ? m_emptySize : m_picture.deviceIndependentSize().toSize();
    resize(m_framed ? size + QSize(2, 2) : size);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The one-pixel shift keeps the picture inside the frame lines drawn below.
    const int offset = m_framed ? 1 : 0;
    p.drawPixmap(offset, offset, m_picture);
    if (m_framed) {
        const int w = width(), h = height();
        // Grey top and left lines, white bottom and right lines give the sunken look; with w 29
        // the top line covers x 0 to 27 and the white column x 28 runs the full height.
        p.fillRect(0, 0, w - 1, 1, QColor(128, 128, 128));
        p.fillRect(0, 0, 1, h - 1, QColor(128, 128, 128));
        p.fillRect(0, h - 1, w, 1, Qt::white);
        p.fillRect(w - 1, 0, 1, h, Qt::white);
    }
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    // Accepting keeps the event from reaching the host widget.
    event->accept();
    if (onMove)
        onMove(event->buttons());
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onPress)
        onPress(event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const Qt::MouseButton button = event->button();
    // onRelease may delete this box, for example when an action unloads the host, so the box is
    // checked through a QPointer before onClick is touched.
    QPointer<PictureBox> self(this);
    if (onRelease)
        onRelease(button);
    // The inside test uses the cursor's current position, not the event's, and counts only the
    // left button.
    if (self && onClick && button == Qt::LeftButton && rect().contains(mapFromGlobal(QCursor::pos())))
        onClick();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Qt delivers the second click of a double click as a double-click event, so without this
    // fallback the second click would not press the button.
    if (onDoubleClick)
        onDoubleClick(event->button());
    else if (onPress)
        onPress(event->button());
}

// ---- ImageToolbar ----

namespace
{
// The picture boxes' names per family: rest, hover and disabled (and the button's number).
const char *const boxNames[3][3] = {
    {"but", "butOver", "butDisable"}, {"text", "textOver", "textDisable"}, {"tp", "tpOver", "tpDisable"}};
} // namespace

ButtonFamily familyForStyle(ToolbarStyle toolbarStyle)
{
    switch (toolbarStyle) {
    case ToolbarStyle::TextOnly:
        return ButtonFamily::text;
    case ToolbarStyle::PicturesAndText:
        return ButtonFamily::tp;
    default:
        return ButtonFamily::but;
    }
}

// Any value that is not text or tp ends at the but size below.
QSize restSize(ButtonFamily family)
{
    switch (family) {
    case ButtonFamily::text:
        return QSize(46, 21);
    case ButtonFamily::tp:
        return QSize(46, 32);
    case ButtonFamily::but:
        break;
    }
    return QSize(27, 21);
}

QSize hoverSize(ButtonFamily family)
{
    // For but, 27 x 21 gives 31 x 25.
    return restSize(family) + QSize(4, 4);
}

// Vectors hold buttonCount + 1 slots so button i uses index i directly; slot 0 is never a button.
ImageToolbar::ImageToolbar(QWidget *host, int buttonCount)
    : QObject(host), hoverFlags(size_t(buttonCount) + 1, false), m_host(host), m_count(buttonCount),
      m_actions(size_t(buttonCount) + 1)
{
    // The timer is only started by hoverStart and stopped by endHover or a failed check in
    // timer_Timer.
    timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &ImageToolbar::timer_Timer);
}

ImageToolbar::~ImageToolbar() = default;

void ImageToolbar::addFamily(ButtonFamily family, const std::vector<int> &restLefts, bool withDisabled)
{
    Family &f = m_families[size_t(family)];
    // A second call for the same family does nothing, and its restLefts are ignored.
    if (f.present)
        return;
    f.present = true;
    f.rest.assign(size_t(m_count) + 1, nullptr);
    f.hover.assign(size_t(m_count) + 1, nullptr);
    f.disabled.assign(size_t(m_count) + 1, nullptr);
    f.hoverLooks.assign(size_t(m_count) + 1, HoverLook());
    // raise puts each new box on top of the host's stack, so rest, hover and disabled boxes stack
    // in the order they are made.
    auto make = [this](bool visible, const QSize &size) {
        auto *box = new PictureBox(m_host);
        box->setEmptySize(size);
        box->setVisible(visible);
        box->raise();
        return box;
    };
    // Buttons beyond the end of restLefts get left 0; for example, restLefts {5, 32} with three
    // buttons gives lefts 5, 32 and 0.
    const auto leftOf = [&restLefts](int i) {
        return size_t(i - 1) < restLefts.size() ? restLefts[size_t(i - 1)] : 0;
    };
    for (int i = 1; i <= m_count; ++i) {
        f.rest[size_t(i)] = make(family == ButtonFamily::but, restSize(family));
        // The hover box will sit one pixel left of the rest box; the value waits here until
        // makeHover uses it.
        f.hoverLooks[size_t(i)].left = leftOf(i) - 1;
    }
    // Eager hover boxes come after every rest box and before the disabled ones; the lazy ones are
    // placed to match that order when they are made.
    if (!m_hoverOnFirstUse)
        for (int i = 1; i <= m_count; ++i)
            makeHover(family, i);
    if (withDisabled)
        for (int i = 1; i <= m_count; ++i)
            f.disabled[size_t(i)] = make(false, hoverSize(family));
    for (int i = 1; i <= m_count; ++i) {
        const auto *n = boxNames[size_t(family)];
        f.rest[size_t(i)]->setObjectName(QLatin1String(n[0]) + QString::number(i));
        if (f.disabled[size_t(i)])
            f.disabled[size_t(i)]->setObjectName(QLatin1String(n[2]) + QString::number(i));
        const int left = leftOf(i);
        f.rest[size_t(i)]->move(left, 3);
        if (f.disabled[size_t(i)])
            f.disabled[size_t(i)]->move(left - 1, 2);
        // Only rest boxes get hooks here; makeHover wires each hover box when it is made.
        connectBoxes(family, i);
    }
    // Re-raising keeps the overlays above the boxes just made.
    raiseOverlays();
}

const ImageToolbar::Band &ImageToolbar::addBand(int ruleWidth, int stripWidth, int bottomRuleWidth)
{
    // Once the strip exists, later calls return the band unchanged and ignore their arguments.
    if (m_band.strip)
        return m_band;
    auto part = [this](const char *name, const QRect &rect, const QColor &colour) {
        auto *frame = new QFrame(m_host);
        frame->setObjectName(QLatin1String(name));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        QPalette pal = frame->palette();
        pal.setColor(QPalette::Window, colour);
        frame->setPalette(pal);
        frame->setGeometry(rect);
        // Each part goes to the bottom of the host's stack, so every picture stays in front of the
        // band.
        frame->lower();
        return frame;
    };
    const auto parts = bandParts(ruleWidth, stripWidth, bottomRuleWidth);
    // This order matches bandParts, so each part is written into its Band field.
    QFrame **frames[4] = {&m_band.darkRule, &m_band.lightRule, &m_band.strip, &m_band.bottomRule};
    for (size_t k = 0; k < parts.size(); ++k)
        *frames[k] = part(parts[k].name, parts[k].rect, parts[k].colour);
    return m_band;
}

std::array<ImageToolbar::BandPart, 4> ImageToolbar::bandParts(int ruleWidth, int stripWidth,
                                                              int bottomRuleWidth)
{
    const QColor grey(128, 128, 128);
    return {{{"Line1", QRect(0, 0, ruleWidth, 1), grey},
             {"Line2", QRect(0, 1, ruleWidth, 1), Qt::white},
             {"Frame1", QRect(0, 2, stripWidth, 25), QColor(192, 192, 192)},
             {"Line4", QRect(0, 27, bottomRuleWidth, 1), grey}}};
}

void ImageToolbar::growBand(int dy)
{
    if (!m_band.strip)
        return;
    // For dy 11, the strip grows from 25 to 36 high and the rule moves from y 27 to 38, directly
    // under the strip's new bottom at 2 + 36.
    m_band.strip->resize(m_band.strip->width(), m_band.strip->height() + dy);
    m_band.bottomRule->move(m_band.bottomRule->x(), m_band.bottomRule->y() + dy);
}

PictureBox *ImageToolbar::addOverlay(const QRect &geometry, const QString &name)
{
    auto *box = new PictureBox(m_host);
    box->setObjectName(name);
    box->move(geometry.topLeft());
    box->setEmptySize(geometry.size());
    box->hide();
    // Every call raises all overlays in list order, so a newer overlay lies above older ones.
    m_overlays.push_back(box);
    raiseOverlays();
    return box;
}

void ImageToolbar::raiseOverlays()
{
    for (PictureBox *overlay : m_overlays)
        overlay->raise();
}

bool ImageToolbar::hasFamily(ButtonFamily family) const
{
    return m_families[size_t(family)].present;
}

PictureBox *ImageToolbar::rest(ButtonFamily family, int i) const
{
    const Family &f = m_families[size_t(family)];
    // Returns nullptr for an absent family or for i outside 1..N.
    return f.present && valid(i) ? f.rest[size_t(i)] : nullptr;
}

PictureBox *ImageToolbar::hover(ButtonFamily family, int i) const
{
    if (PictureBox *made = madeHover(family, i))
        return made;
    // Made on first use; to the caller it has been there from the start.
    return hasFamily(family) && valid(i) ? const_cast<ImageToolbar *>(this)->makeHover(family, i) : nullptr;
}

PictureBox *ImageToolbar::madeHover(ButtonFamily family, int i) const
{
    const Family &f = m_families[size_t(family)];
    return f.present && valid(i) ? f.hover[size_t(i)] : nullptr;
}

bool ImageToolbar::hasHoverBox(ButtonFamily family, int i) const
{
    return madeHover(family, i) != nullptr;
}

PictureBox *ImageToolbar::makeHover(ButtonFamily family, int i)
{
    Family &f = m_families[size_t(family)];
    // The pending look is taken out and its slot reset; from now on, setters go to the box itself
    // through madeHover.
    HoverLook look = std::exchange(f.hoverLooks[size_t(i)], HoverLook());
    auto *box = new PictureBox(m_host);
    box->setObjectName(QLatin1String(boxNames[size_t(family)][1]) + QString::number(i));
    box->setEmptySize(hoverSize(family));
    box->setPicture(look.picture);
    box->setToolTip(look.tip);
    box->move(look.left, 2);
    box->hide();
    // Its place among the host's widgets: right above the family's last rest picture and the
    // hover pictures of the buttons before it, beneath everything made or raised after them.
    QWidget *beneath = f.rest[size_t(m_count)];
    for (int k = i - 1; k >= 1; --k) {
        if (f.hover[size_t(k)]) {
            beneath = f.hover[size_t(k)];
            break;
        }
    }
    const QObjectList &siblings = m_host->children();
    // Qt keeps children in stacking order, so stacking under the first widget after the anchor
    // puts the box directly above the anchor. With no such widget, the box stays on top where it
    // was created.
    for (qsizetype k = siblings.indexOf(beneath) + 1; k < siblings.size(); ++k) {
        QObject *sibling = siblings[k];
        if (sibling != box && sibling->isWidgetType()) {
            box->stackUnder(static_cast<QWidget *>(sibling));
            break;
        }
    }
    f.hover[size_t(i)] = box;
    // A hover box has no onMove hook, so only the rest box can start a hover.
    box->onPress = [this, family, i](Qt::MouseButton button) { press(family, i, button); };
    box->onRelease = [this, family, i](Qt::MouseButton button) { release(family, i, button); };
    return box;
}

void ImageToolbar::setHoverPicture(ButtonFamily family, int i, const QPixmap &picture)
{
    // Before the box exists, the picture waits in the pending look that makeHover applies.
    if (PictureBox *h = madeHover(family, i))
        h->setPicture(picture);
    else if (hasFamily(family) && valid(i))
        m_families[size_t(family)].hoverLooks[size_t(i)].picture = picture;
}

void ImageToolbar::setHoverToolTip(ButtonFamily family, int i, const QString &tip)
{
    if (PictureBox *h = madeHover(family, i))
        h->setToolTip(tip);
    else if (hasFamily(family) && valid(i))
        m_families[size_t(family)].hoverLooks[size_t(i)].tip = tip;
}

PictureBox *ImageToolbar::disabled(ButtonFamily family, int i) const
{
    const Family &f = m_families[size_t(family)];
    return f.present && valid(i) ? f.disabled[size_t(i)] : nullptr;
}

void ImageToolbar::setRestLeft(ButtonFamily family, int i, int left)
{
    if (PictureBox *r = rest(family, i))
        r->move(left, r->y());
    if (PictureBox *h = madeHover(family, i))
        h->move(left - 1, h->y());
    else if (hasFamily(family) && valid(i))
        m_families[size_t(family)].hoverLooks[size_t(i)].left = left - 1;
    if (PictureBox *d = disabled(family, i))
        d->move(left - 1, d->y());
}

void ImageToolbar::setAction(int i, std::function<void()> action)
{
    // Indexes outside 1..N are ignored.
    if (valid(i))
        m_actions[size_t(i)] = std::move(action);
}

void ImageToolbar::connectBoxes(ButtonFamily family, int i)
{
    PictureBox *r = rest(family, i);
    r->onMove = [this, family, i](Qt::MouseButtons held) { hoverStart(family, i, held); };
    // The pressed rest picture holds the pointer until the release, which it hands on.
    r->onRelease = [this, family, i, r](Qt::MouseButton button) {
        if (m_holding == r)
            release(family, i, button);
    };
}

void ImageToolbar::applyToolbarStyle(ButtonFamily family)
{
    for (size_t k = 0; k < m_families.size(); ++k) {
        const Family &f = m_families[k];
        if (!f.present)
            continue;
        // Sets visibility for every button of every present family, whatever its disabled state.
        for (int i = 1; i <= m_count; ++i)
            f.rest[size_t(i)]->setVisible(ButtonFamily(k) == family);
    }
}

void ImageToolbar::disableButton(ButtonFamily family, int k)
{
    PictureBox *r = rest(family, k);
    PictureBox *d = disabled(family, k);
    // Families made without withDisabled have no disabled boxes, so both calls do nothing for
    // them.
    if (!r || !d)
        return;
    r->hide();
    // A disabled widget receives no mouse events, so the hidden rest box cannot start a hover.
    r->setEnabled(false);
    d->show();
}

void ImageToolbar::enableButton(ButtonFamily family, int k)
{
    PictureBox *r = rest(family, k);
    PictureBox *d = disabled(family, k);
    if (!r || !d)
        return;
    d->hide();
    r->setEnabled(true);
    r->show();
}

void ImageToolbar::hoverStart(ButtonFamily family, int i, Qt::MouseButtons held)
{
    if (!hasFamily(family) || !valid(i))
        return;
    // Drags do not start a hover, and a button already hovering is not restarted.
    if (held != Qt::NoButton || hoverFlags[size_t(i)])
        return;
    hoverFlags[size_t(i)] = true;
    curButton = i;
    rest(family, i)->hide();
    hover(family, i)->show();
    // Puts every other button of the family back to its rest look, so only one button hovers at a
    // time.
    for (int k = 1; k <= m_count; ++k) {
        if (k == i)
            continue;
        rest(family, k)->show();
        if (PictureBox *h = madeHover(family, k))
            h->hide();
        hoverFlags[size_t(k)] = false;
    }
    curButton = i;
    timer->start();
}

void ImageToolbar::press(ButtonFamily family, int i, Qt::MouseButton button)
{
    if (!hasFamily(family) || !valid(i) || button != Qt::LeftButton)
        return;
    curButton = i;
    PictureBox *r = rest(family, i);
    // Pressed look: a 27 x 21 rest box at (30, 3) becomes 29 x 23 at (29, 2).
    r->move(r->x() - 1, 2);
    r->setFramed(true);
    r->show();
    if (PictureBox *h = madeHover(family, i))
        h->hide();
    // The grab is taken after the hover box is hidden, because hiding that box ends the implicit
    // grab.
    holdPointer(r);
}

void ImageToolbar::release(ButtonFamily family, int i, Qt::MouseButton button)
{
    if (!hasFamily(family) || !valid(i) || button != Qt::LeftButton)
        return;
    letPointerGo();
    // The cursor is sampled before any host step runs.
    const QPoint pointer = pointerPosition();
    curButton = i;
    PictureBox *r = rest(family, i);
    if (PictureBox *h = madeHover(family, i))
        h->hide();
    r->hide();
    r->setFramed(false);
    // Undoes the press offset: one pixel right, back to top 3.
    r->move(r->x() + 1, 3);
    if (m_afterRestore)
        m_afterRestore(family, i);
    r->show();
    const QRect g = r->geometry();
    const int x = pointer.x(), y = pointer.y();
    // Strict bounds: for a box at x 30 and 27 wide, only x 31 to 56 counts as inside, so edge
    // pixels count as outside.
    const bool inside = g.x() < x && x < g.x() + g.width() && g.y() < y && y < g.y() + g.height();
    if (!inside)
        return;
    // A release inside leaves the button hovered, so the timer can still end the hover later.
    hover(family, i)->show();
    r->hide();
    // The action may unload the host; nothing of the toolbar is touched after it but the
    // host's own step, and only while the toolbar still exists.
    QPointer<ImageToolbar> self(this);
    // The action is copied so it stays alive if it replaces or clears the stored actions while
    // running.
    const std::function<void()> action = m_actions[size_t(i)];
    if (action)
        action();
    if (self && m_afterAction)
        m_afterAction(family, i);
}

void ImageToolbar::timer_Timer()
{
    // curButton starts at 0, so a timer tick before any hover stops the poll.
    if (!valid(curButton)) {
        timer->stop();
        return;
    }
    // The polled family's rest geometry is tested, whichever family started the hover.
    PictureBox *r = rest(m_polled, curButton);
    if (!r) {
        timer->stop();
        return;
    }
    const QPoint pointer = pointerPosition();
    const QRect g = r->geometry();
    const int x = pointer.x(), y = pointer.y();
    // Unlike the release test, this one is inclusive: a cursor on the right or bottom edge pixel
    // still counts as inside.
    const bool outside = x < g.x() || y < g.y() || x > g.x() + g.width() || y > g.y() + g.height();
    if (!outside)
        return;
    endHover(m_polled, curButton);
    r->show();
}

void ImageToolbar::endHover(ButtonFamily family, int i)
{
    if (PictureBox *h = madeHover(family, i))
        h->hide();
    if (valid(i))
        hoverFlags[size_t(i)] = false;
    timer->stop();
}

QPoint ImageToolbar::pointerPosition() const
{
    // Reads the cursor at call time rather than from any event, in host coordinates.
    return m_host->mapFromGlobal(QCursor::pos());
}

void ImageToolbar::holdPointer(PictureBox *box)
{
    // Hiding the hover picture that took the press ends the window system's implicit hold
    // of the pointer, so the release would reach no picture at all; the pressed picture
    // holds it instead until the release.
    letPointerGo();
    // Only a visible box takes the grab; otherwise m_holding stays null and the rest box's release
    // filter forwards nothing.
    if (box->isVisible()) {
        box->grabMouse();
        m_holding = box;
    }
}

void ImageToolbar::letPointerGo()
{
    PictureBox *box = m_holding.data();
    // The holder is cleared before the grab is released, and the grab is released only if this box
    // still holds it, so another widget's grab is left alone.
    m_holding = nullptr;
    if (box && QWidget::mouseGrabber() == box)
        box->releaseMouse();
}
