#pragma once
// A read-only view of a plain text, for texts of any length the program takes in (a message of
// one line of a million characters, or of a million line breaks, included).
//
// The text is kept exactly as it was given. Only the lines in view are drawn, and setting a long
// text costs nothing until it is shown: the lines are wrapped once per width, at blanks
// (anywhere when a word is wider than the view), by the advances of the font's characters, in
// pieces of a bounded number of characters, the first when the view is shown and the others from
// the event loop, so that the program goes on meanwhile; CR LF, CR and LF each end a line. The view scrolls
// by lines. The caret and the selection move by keyboard (arrows, Home, End, Page Up/Down, with Shift to
// select) and by mouse (a double click selects a word), the selection is copied by the copy key; nothing
// typed changes the text.
//
// The view is one widget: it draws its frame and its text itself, and makes its vertical scroll
// bar only when a text first has more lines than fit, then shows it while one has (the text area
// gives up the bar's width). There is no horizontal bar. The wheel scrolls by the bar's steps.
#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>

#include <memory>

class QMouseEvent;
class QScrollBar;
class QTextLayout;
class QTimer;

class PlainTextView : public QFrame
{
    Q_OBJECT
public:
    explicit PlainTextView(QWidget *parent = nullptr);
    ~PlainTextView() override;

    // The text, exactly as given; the caret goes to its start and the view to its first line.
    void setPlainText(const QString &text);
    const QString &toPlainText() const { return m_text; }

    // The caret, as a position in the text.
    int cursorPosition() const { return m_caret; }
    // Moves the caret (a position inside a CR LF pair goes before it); keepAnchor: the selection
    // runs from the anchor to the new caret.
    void setCursorPosition(int position, bool keepAnchor = false);
    // The selected text, each line break as LF.
    QString selectedText() const;
    void copy() const;

    // Lines at the present width (lays the whole text out).
    int lineCount() const;
    int firstVisibleLine() const;

    // The rectangle the text is drawn in: inside the frame, left of the scroll bar when it shows.
    QRect textArea() const;
    // The vertical scroll bar, made when it is first asked for.
    QScrollBar *verticalScrollBar();
    // The colours of the text area and of its text, whatever the palette says (invalid: the
    // palette's base and text).
    void setColours(const QColor &background, const QColor &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct FontMeasures;
    FontMeasures &measures() const;
    // Repaints what gaining or losing the focus changes: the caret, and the selection when the
    // palette colours it apart in an inactive window.
    void updateFocusLook();
    void invalidateLayout();
    void ensureLayout() const;
    void addLineStart(int start) const;
    void wrapPiece() const;
    void wrapMore();
    // Lays out until the line exists (false: the text has fewer lines).
    bool haveLine(int line) const;
    int linesSoFar() const;
    // Sets the bar's range for the lines laid out so far, making the bar when they first need
    // it, and shows or hides it.
    void updateScrollBar();
    // Places the bar at the right inside the frame.
    void placeScrollBar();
    // Repaints a rectangle of the text area, in its own coordinates.
    void updateText(const QRect &area);
    void updateText();
    int visibleLineCount() const;
    int lineHeight() const;
    // The line that holds a position, the start of a line and its end without its line break.
    int lineOf(int position) const;
    int lineStart(int line) const;
    int lineEnd(int line) const;
    // Lays out one line for drawing and hit tests.
    void layoutLine(int line, QTextLayout &layout) const;
    int lineAt(const QPoint &textPoint) const; // a point of the text area
    // Where the pointer of a mouse event is, in the text area's coordinates.
    QPoint textPointOf(const QMouseEvent *event) const;
    qreal xOf(int position, int line) const;
    int positionInLine(int line, qreal x) const;
    int stepped(int position, int direction) const;
    // The position stands between the two halves of a CR LF pair or of a surrogate pair.
    bool insidePair(int position) const;
    // Moves the caret; line: the drawn line it stands on when it stands where one line ends and
    // the next begins (-1: the later one).
    void moveCaret(int position, bool keepAnchor, int line = -1);
    int caretLine() const;
    void ensureCaretVisible();

    QString m_text;
    int m_caret = 0;
    int m_anchor = 0;
    qreal m_goalX = -1; // the x that up and down keep (-1: the caret's own)
    mutable int m_caretLine = -1;
    QRect m_caretDrawn;          // where the caret was drawn last, in the text area
    QScrollBar *m_bar = nullptr; // made when a text first needs it
    QColor m_background;
    QColor m_textColour;

    // Layout, made on demand for a width and a font: where each drawn line starts.
    mutable bool m_laidOut = false;
    mutable bool m_complete = false;
    mutable int m_layoutWidth = -1;
    mutable int m_wrapFrom = 0; // where laying out goes on
    struct WrapState {
        int start = 0;
        int breakAt = -1;
        qreal x = 0;
        qreal wordX = 0;
    };
    mutable WrapState m_wrap;
    mutable std::unique_ptr<int[]> m_starts;
    mutable size_t m_startCount = 0;
    mutable size_t m_startCapacity = 0;
    // The font's measures, shared with every other view in the same font.
    mutable std::shared_ptr<FontMeasures> m_measures;
    mutable qreal m_tabStop = 80;
    mutable QTimer *m_wrapTimer = nullptr; // made when a text needs more than one piece
};
