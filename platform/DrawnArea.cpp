#include "platform/DrawnArea.h"

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// A caption with a background of its own covers its whole rectangle, and most captions are the
// same few texts in every window. Each is drawn once into a picture (the same drawing, into an
// image of the target's format and resolution) and copied from there afterwards: copying the
// pixels costs a small part of laying out and drawing the text again.
struct CaptionLook {
    QString text;
    QString fontKey;
    QSize size;
    int flags = 0;
    QRgb background = 0;
    QRgb foreground = 0;
    qreal pixelRatio = 1;
    int dpiX = 0;
    int dpiY = 0;
    QImage::Format format = QImage::Format_Invalid;
    int hints = 0;

    bool operator==(const CaptionLook &) const = default;
};

size_t qHash(const CaptionLook &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.fontKey, k.size.width(), k.size.height(), k.flags, k.background,
                      k.foreground);
}

bool captionPicturesOn = true;

QCache<CaptionLook, QImage> &captionPictures()
{
    // Cost in bytes: a few hundred captions of ordinary size.
    static QCache<CaptionLook, QImage> cache(2 * 1024 * 1024);
    return cache;
}

// The image the painter draws on, when the caption can be copied onto it pixel for pixel: an
// image target, moved by whole pixels only, drawn over plainly.
const QImage *plainImageTarget(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return nullptr;
    return static_cast<const QImage *>(engine->paintDevice());
}
} // namespace

int DrawnArea::keptCaptionPictures()
{
    return int(captionPictures().count());
}

void DrawnArea::setCaptionPictures(bool on)
{
    captionPicturesOn = on;
    if (!on)
        captionPictures().clear();
}

DrawnControl::DrawnControl(DrawnArea *area, Kind kind, const QString &name)
    : m_area(area), m_kind(kind), m_name(name)
{
}

void DrawnControl::changed(const QRect &before)
{
    if (m_area->isVisible()) {
        m_area->update(before);
        m_area->update(m_geometry);
    }
}

void DrawnControl::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    if (!m_hidden)
        changed(m_geometry);
}

void DrawnControl::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    if (!m_hidden)
        changed(m_geometry);
}

QRect DrawnControl::textRect() const
{
    if (m_kind != Kind::ValueBox)
        return m_geometry;
    // Inside the frame, indented two pixels on the side the text keeps to.
    QRect r = m_geometry.adjusted(1, 1, -1, -1);
    if (m_alignment & Qt::AlignLeft)
        r.setLeft(r.left() + 2);
    if (m_alignment & Qt::AlignRight)
        r.setRight(r.right() - 2);
    return r;
}

void DrawnControl::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    if (!m_hidden)
        changed(m_geometry);
}

void DrawnControl::setGeometry(const QRect &geometry)
{
    if (m_geometry == geometry)
        return;
    const QRect before = m_geometry;
    m_geometry = geometry;
    if (!m_hidden)
        changed(before);
}

void DrawnControl::raise()
{
    m_area->raise(this);
}

bool DrawnControl::isVisible() const
{
    return !m_hidden && m_area->isVisible();
}

bool DrawnControl::isVisibleTo(const QWidget *ancestor) const
{
    return !m_hidden && (m_area == ancestor || m_area->isVisibleTo(ancestor));
}

void DrawnControl::setVisible(bool visible)
{
    if (m_hidden == !visible)
        return;
    m_hidden = !visible;
    changed(m_geometry);
}

void DrawnControl::setColors(const QColor &background, const QColor &text)
{
    m_background = background;
    m_textColour = text;
    if (!m_hidden)
        changed(m_geometry);
}

QPalette DrawnControl::palette() const
{
    QPalette pal = m_area->palette();
    if (m_kind == Kind::ValueBox) {
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
    }
    if (m_background.isValid())
        pal.setColor(QPalette::Window, m_background);
    if (m_textColour.isValid())
        pal.setColor(QPalette::WindowText, m_textColour);
    return pal;
}

QFont DrawnControl::font() const
{
    return m_area->font();
}

void DrawnControl::paint(QPainter &painter, const QColor &areaText) const
{
    switch (m_kind) {
    case Kind::Fill:
        painter.fillRect(m_geometry, m_background);
        return;
    case Kind::Picture:
        painter.drawPixmap(m_geometry.topLeft(), m_pixmap);
        return;
    case Kind::Caption:
        if (paintCaptionPicture(painter, areaText))
            return;
        if (m_background.isValid())
            painter.fillRect(m_geometry, m_background);
        painter.setPen(m_textColour.isValid() ? m_textColour : areaText);
        break;
    case Kind::ValueBox:
        painter.fillRect(m_geometry, Qt::white);
        qDrawPlainRect(&painter, m_geometry, Qt::black, 1);
        painter.setPen(Qt::black);
        break;
    }
    paintText(painter);
}

void DrawnControl::paintText(QPainter &painter) const
{
    if (m_text.isEmpty())
        return;
    // A glyph's edge never reaches beyond the control, as on a widget of its own.
    painter.setClipRect(m_geometry);
    painter.drawText(textRect(), textFlags(), drawnText());
}

int DrawnControl::textFlags() const
{
    return int(m_alignment) | Qt::TextForceLeftToRight;
}

QString DrawnControl::drawnText() const
{
    // A value can be as long as a whole message; every character drawn takes at least a
    // pixel and the box draws one line, so only as many as it could ever show are drawn.
    const qsizetype drawn = qMax(64, 2 * m_geometry.width());
    return m_text.size() <= drawn ? m_text : m_text.left(drawn);
}

bool DrawnControl::paintCaptionPicture(QPainter &painter, const QColor &areaText) const
{
    if (!captionPicturesOn || !m_background.isValid() || m_background.alpha() != 255 || m_text.isEmpty() ||
        m_geometry.isEmpty())
        return false;
    const QImage *target = plainImageTarget(painter);
    if (!target)
        return false;
    const QColor foreground = m_textColour.isValid() ? m_textColour : areaText;
    CaptionLook look;
    look.text = drawnText();
    look.fontKey = painter.font().key();
    look.size = m_geometry.size();
    look.flags = textFlags();
    look.background = m_background.rgba();
    look.foreground = foreground.rgba();
    look.pixelRatio = target->devicePixelRatio();
    look.dpiX = painter.device()->logicalDpiX();
    look.dpiY = painter.device()->logicalDpiY();
    look.format = target->format();
    look.hints = int(painter.renderHints());
    QCache<CaptionLook, QImage> &cache = captionPictures();
    if (const QImage *picture = cache.object(look)) {
        painter.drawImage(m_geometry.topLeft(), *picture);
        return true;
    }
    auto picture = std::make_unique<QImage>(look.size * look.pixelRatio, look.format);
    if (picture->isNull())
        return false;
    picture->setDevicePixelRatio(look.pixelRatio);
    // The same resolution as the target's, so that a font given in points has the same size.
    picture->setDotsPerMeterX(qRound(look.dpiX / 0.0254));
    picture->setDotsPerMeterY(qRound(look.dpiY / 0.0254));
    {
        // The caption drawn as on the area, moved to the picture's corner by whole pixels.
        QPainter p(picture.get());
        p.setRenderHints(painter.renderHints());
        p.setFont(painter.font());
        p.translate(-m_geometry.topLeft());
        p.fillRect(m_geometry, m_background);
        p.setPen(foreground);
        paintText(p);
    }
    painter.drawImage(m_geometry.topLeft(), *picture);
    const qsizetype bytes = picture->sizeInBytes();
    cache.insert(look, picture.release(), bytes);
    return true;
}

DrawnArea::DrawnArea(QWidget *parent) : QWidget(parent) {}

DrawnArea::~DrawnArea() = default;

DrawnControl *DrawnArea::add(DrawnControl::Kind kind, const QString &name, const QRect &geometry,
                             const QString &text)
{
    auto control = std::make_unique<DrawnControl>(this, kind, name);
    control->m_geometry = geometry;
    control->m_text = text;
    m_controls.push_back(std::move(control));
    if (isVisible())
        update(geometry);
    return m_controls.back().get();
}

std::vector<DrawnControl *> DrawnArea::controls() const
{
    std::vector<DrawnControl *> out;
    out.reserve(m_controls.size());
    for (const auto &c : m_controls)
        out.push_back(c.get());
    return out;
}

DrawnControl *DrawnArea::controlAt(const QPoint &at) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->geometry().contains(at))
            return it->get();
    return nullptr;
}

void DrawnArea::setColors(const std::vector<DrawnControl *> &controls, const QColor &background,
                          const QColor &text)
{
    for (DrawnControl *c : controls) {
        c->m_background = background;
        c->m_textColour = text;
    }
    update();
}

void DrawnArea::raise(DrawnControl *control)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [control](const auto &c) { return c.get() == control; });
    if (it == m_controls.end())
        return;
    std::rotate(it, it + 1, m_controls.end());
    if (!control->isHidden() && isVisible())
        update(control->geometry());
}

void DrawnArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QColor text = option.palette.color(QPalette::WindowText);
    const QRect dirty = event->rect();
    for (const auto &c : m_controls)
        if (!c->isHidden() && c->geometry().intersects(dirty)) {
            c->paint(painter, text);
            painter.setClipping(false);
        }
}
