#pragma once
// An area that draws its fixed contents itself: captions, framed value boxes, pictures and filled
// rectangles are drawn controls, not widgets of their own. A drawn control takes no focus and no
// events; it keeps what a label or a picture box would: its text, rectangle, visibility, enabled
// state and colours. The area draws them in their stacking order, beneath its child widgets.
#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class DrawnArea;

class DrawnControl
{
public:
    enum class Kind {
        Fill,     // a rectangle filled with its background colour
        Caption,  // a text on the area's background (or its own, once it has colours)
        ValueBox, // a text in a white box with a single-line black frame
        Picture,  // a picture at the top left of its rectangle, the same enabled or not
    };

    DrawnControl(DrawnArea *area, Kind kind, const QString &name);
    DrawnControl(const DrawnControl &) = delete;
    DrawnControl &operator=(const DrawnControl &) = delete;

    Kind kind() const { return m_kind; }
    QString objectName() const { return m_name; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Texts are shown as they are, never as markup.
    Qt::TextFormat textFormat() const { return Qt::PlainText; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The rectangle the text is laid out in (the area's pixels).
    QRect textRect() const;

    QPixmap pixmap() const { return m_pixmap; }
    void setPixmap(const QPixmap &pixmap);

    QRect geometry() const { return m_geometry; }
    void setGeometry(const QRect &geometry);
    QRect rect() const { return QRect(QPoint(0, 0), m_geometry.size()); }
    int x() const { return m_geometry.x(); }
    int y() const { return m_geometry.y(); }
    int width() const { return m_geometry.width(); }
    int height() const { return m_geometry.height(); }
    QPoint pos() const { return m_geometry.topLeft(); }
    QSize size() const { return m_geometry.size(); }
    void move(int x, int y) { setGeometry(QRect(QPoint(x, y), m_geometry.size())); }
    void move(const QPoint &to) { move(to.x(), to.y()); }
    // Drawn above every drawn control of the area made so far.
    void raise();

    // As for a widget on the area: hidden by itself, or visible when the area is.
    bool isHidden() const { return m_hidden; }
    bool isVisible() const;
    bool isVisibleTo(const QWidget *ancestor) const;
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Its own background and text colours; a caption without them is transparent and takes
    // the area's text colour. A value box is white with black text and frame.
    void setColors(const QColor &background, const QColor &text);
    bool autoFillBackground() const { return m_kind == Kind::ValueBox || m_background.isValid(); }
    QPalette palette() const;
    QFont font() const;

    DrawnArea *area() const { return m_area; }
    void paint(QPainter &painter, const QColor &areaText) const;

private:
    friend class DrawnArea;
    void changed(const QRect &before);
    // The text as drawn: the part of it a control could show, its flags, and the drawing.
    QString drawnText() const;
    int textFlags() const;
    void paintText(QPainter &painter) const;
    // Draws a caption with a background of its own from its kept picture (made at its first
    // drawing); false when the painter's target cannot take a copy pixel for pixel.
    bool paintCaptionPicture(QPainter &painter, const QColor &areaText) const;

    DrawnArea *m_area;
    Kind m_kind;
    QString m_name;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPixmap m_pixmap;
    QRect m_geometry;
    bool m_hidden = false;
    bool m_enabled = true;
    QColor m_background;
    QColor m_textColour;
};

class DrawnArea : public QWidget
{
    Q_OBJECT
public:
    explicit DrawnArea(QWidget *parent = nullptr);
    ~DrawnArea() override;

    DrawnControl *add(DrawnControl::Kind kind, const QString &name, const QRect &geometry,
                      const QString &text = QString());
    // In stacking order, the lowest first.
    std::vector<DrawnControl *> controls() const;
    // The uppermost visible drawn control at a point of the area (nullptr when none).
    DrawnControl *controlAt(const QPoint &at) const;
    // Gives the controls one pair of colours and draws the area once.
    void setColors(const std::vector<DrawnControl *> &controls, const QColor &background, const QColor &text);
    // Captions with a background of their own are drawn once and copied afterwards (the default);
    // off, every caption is drawn anew each time (and the kept pictures are dropped).
    static void setCaptionPictures(bool on);
    static int keptCaptionPictures();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class DrawnControl;
    void raise(DrawnControl *control);
    std::vector<std::unique_ptr<DrawnControl>> m_controls;
};
