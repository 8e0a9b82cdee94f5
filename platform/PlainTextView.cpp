#include "platform/PlainTextView.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int margin = 4;            // between the frame and the text, as a text box has it
constexpr int longestLine = 512;     // characters one drawn line holds at most
constexpr qreal wrapAllowance = 2.0; // pixels kept free at the right for rounding of advances
constexpr int piece = 65536;         // characters laid out at a time

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// The font the text is measured and drawn in: plain Latin text without shaping, so the advances
// the wrapping adds up are the ones drawing uses.
QFont drawingFont(const QFont &font)
{
    QFont f = font;
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    return f;
}

} // namespace

// What wrapping and drawing need of one font: the font drawn in, its line height and the advances
// of its characters (those below 256 at once, the others as they are met). Made once for a font
// and resolution and shared by every view in it.
struct PlainTextView::FontMeasures {
    FontMeasures(const QFont &viewFont, int dpi)
        : viewFont(viewFont), dpi(dpi), font(drawingFont(viewFont)), metrics(font),
          lineHeight(std::max(1, int(std::ceil(metrics.lineSpacing()))))
    {
        for (size_t c = 0; c < latin.size(); ++c)
            latin[c] = isBreak(char16_t(c)) ? 0.0 : metrics.horizontalAdvance(QChar(char16_t(c)));
    }

    qreal advance(char16_t c)
    {
        if (c < latin.size())
            return latin[c];
        auto it = other.constFind(c);
        if (it == other.cend())
            it = other.insert(c, QChar::isSurrogate(c) ? 0.0 : metrics.horizontalAdvance(QChar(c)));
        return *it;
    }

    const QFont viewFont;
    const int dpi;
    const QFont font;
    const QFontMetricsF metrics;
    const int lineHeight;
    std::array<qreal, 256> latin{};
    QHash<char16_t, qreal> other;
};

PlainTextView::FontMeasures &PlainTextView::measures() const
{
    if (m_measures)
        return *m_measures;
    // A program's views are drawn in a font or two; the oldest goes when more are kept. The list
    // goes with the application, and when the fonts installed change.
    using List = std::vector<std::shared_ptr<FontMeasures>>;
    static List *const shared = [] {
        qAddPostRoutine([] { shared->clear(); });
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { shared->clear(); });
        return new List;
    }();
    const QFont viewFont = font();
    const int dpi = logicalDpiY();
    const auto found = std::find_if(shared->cbegin(), shared->cend(),
                                    [&](const auto &m) { return m->dpi == dpi && m->viewFont == viewFont; });
    if (found != shared->cend()) {
        m_measures = *found;
    } else {
        constexpr size_t kept = 16;
        if (shared->size() == kept)
            shared->erase(shared->begin());
        m_measures = shared->emplace_back(std::make_shared<FontMeasures>(viewFont, dpi));
    }
    return *m_measures;
}

PlainTextView::PlainTextView(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); // a text box's frame
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
}

PlainTextView::~PlainTextView() = default;

void PlainTextView::setPlainText(const QString &text)
{
    m_text = text;
    m_caret = m_anchor = 0;
    m_goalX = -1;
    invalidateLayout();
    if (m_bar)
        m_bar->setValue(0);
}

QRect PlainTextView::textArea() const
{
    QRect area = contentsRect();
    if (m_bar && !m_bar->isHidden())
        area.setRight(area.right() - m_bar->width());
    return area;
}

QScrollBar *PlainTextView::verticalScrollBar()
{
    if (!m_bar) {
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->setCursor(Qt::ArrowCursor);
        m_bar->setSingleStep(1);
        m_bar->hide();
        connect(m_bar, &QScrollBar::valueChanged, this, [this] { updateText(); });
        placeScrollBar();
    }
    return m_bar;
}

void PlainTextView::placeScrollBar()
{
    if (!m_bar)
        return;
    const QRect inside = contentsRect();
    const int width = m_bar->sizeHint().width();
    m_bar->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
}

void PlainTextView::setColours(const QColor &background, const QColor &text)
{
    m_background = background;
    m_textColour = text;
    updateText();
}

void PlainTextView::updateText(const QRect &area)
{
    const QRect text = textArea();
    update(area.translated(text.topLeft()) & text);
}

void PlainTextView::updateText()
{
    update(textArea());
}

QPoint PlainTextView::textPointOf(const QMouseEvent *event) const
{
    return event->position().toPoint() - textArea().topLeft();
}

void PlainTextView::invalidateLayout()
{
    m_laidOut = false;
    m_complete = false;
    m_starts.reset();
    m_startCount = m_startCapacity = 0;
    // A view that is not shown lays its text out when it is shown.
    if (isVisible())
        updateScrollBar();
    updateText();
}

// Starts laying out afresh when the width has changed (or the text), with a first piece that
// fills the view; the rest follows piece by piece from the event loop.
void PlainTextView::ensureLayout() const
{
    if (m_laidOut && m_layoutWidth == textArea().width())
        return;
    if (m_measures && m_measures->dpi != logicalDpiY())
        m_measures.reset();
    m_tabStop = QTextOption().tabStopDistance();
    m_layoutWidth = textArea().width();
    m_laidOut = true;
    m_complete = false;
    m_caretLine = -1;
    m_startCapacity = size_t(std::min<qsizetype>(m_text.size() / 16 + 16, piece));
    m_starts.reset(new int[m_startCapacity]);
    m_startCount = 0;
    addLineStart(0);
    m_wrapFrom = 0;
    m_wrap = {};
    wrapPiece();
}

void PlainTextView::addLineStart(int start) const
{
    if (m_startCount == m_startCapacity) {
        // Grown by doubling, without filling: a text of a million line breaks has a million lines.
        std::unique_ptr<int[]> larger(new int[m_startCapacity * 2]);
        std::memcpy(larger.get(), m_starts.get(), m_startCapacity * sizeof(int));
        m_starts = std::move(larger);
        m_startCapacity *= 2;
    }
    m_starts[m_startCount++] = start;
}

// Lays out the text from m_wrapFrom on, about `piece` characters at a time; when text is left,
// the next piece follows from the event loop.
void PlainTextView::wrapPiece() const
{
    const qreal width = std::max<qreal>(1.0, m_layoutWidth - 2 * margin - wrapAllowance);
    FontMeasures &font = measures();
    const char16_t *data = reinterpret_cast<const char16_t *>(m_text.constData());
    const int size = int(m_text.size());
    int i = m_wrapFrom;
    const int until = int(std::min<qint64>(qint64(i) + piece, size));
    // Where the drawn line being laid out starts, just after its last blank, its width so far
    // and the width since that blank.
    int start = m_wrap.start;
    int breakAt = m_wrap.breakAt;
    qreal x = m_wrap.x;
    qreal wordX = m_wrap.wordX;
    for (;;) {
        // One line of the text, up to its line break: wrapped at blanks (which may hang past the
        // edge), or anywhere when a word is wider than the view.
        for (; i < size && !isBreak(data[i]); ++i) {
            if (i >= until && !QChar::isLowSurrogate(data[i]))
                break;
            const char16_t c = data[i];
            if (isBlank(c)) {
                x += c == u'\t' ? m_tabStop - std::fmod(x, m_tabStop) : font.latin[u' '];
                breakAt = i + 1;
                wordX = 0;
                continue;
            }
            const qreal w = font.advance(c);
            if ((x + w > width || i - start >= longestLine) && i > start && !QChar::isLowSurrogate(c)) {
                if (breakAt > start && i - breakAt < longestLine) {
                    start = breakAt; // the word goes down whole
                    x = wordX;
                } else {
                    start = i;
                    x = wordX = 0;
                }
                breakAt = -1;
                addLineStart(start);
                if (x + w > width && i > start) { // the word alone is wider than the view
                    start = i;
                    x = wordX = 0;
                    addLineStart(start);
                }
            }
            x += w;
            wordX += w;
        }
        if (i >= size) {
            m_complete = true;
            break;
        }
        if (!isBreak(data[i]))
            break; // the piece is done in the middle of a line
        // The line break: CR LF, CR or LF.
        i += (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n') ? 2 : 1;
        addLineStart(i);
        start = i;
        breakAt = -1;
        x = wordX = 0;
        if (i >= until)
            break;
    }
    m_wrapFrom = i;
    m_wrap = {start, breakAt, x, wordX};
    if (m_complete)
        return;
    if (!m_wrapTimer) {
        auto *self = const_cast<PlainTextView *>(this);
        m_wrapTimer = new QTimer(self);
        m_wrapTimer->setSingleShot(true);
        m_wrapTimer->setInterval(0);
        connect(m_wrapTimer, &QTimer::timeout, self, &PlainTextView::wrapMore);
    }
    if (!m_wrapTimer->isActive())
        m_wrapTimer->start();
}

void PlainTextView::wrapMore()
{
    if (!m_laidOut || m_complete)
        return;
    wrapPiece();
    updateScrollBar();
    updateText();
}

bool PlainTextView::haveLine(int line) const
{
    ensureLayout();
    while (size_t(line) >= m_startCount && !m_complete)
        wrapPiece();
    return line >= 0 && size_t(line) < m_startCount;
}

int PlainTextView::lineCount() const
{
    ensureLayout();
    while (!m_complete)
        wrapPiece();
    return int(m_startCount);
}

int PlainTextView::linesSoFar() const
{
    ensureLayout();
    return int(m_startCount);
}

int PlainTextView::firstVisibleLine() const
{
    return m_bar ? m_bar->value() : 0;
}

int PlainTextView::lineHeight() const
{
    return measures().lineHeight;
}

int PlainTextView::visibleLineCount() const
{
    return std::max(1, (textArea().height() - 2 * margin) / lineHeight());
}

void PlainTextView::updateScrollBar()
{
    // Showing the bar narrows the text, which then has as many lines or more, and hiding it
    // widens the text, which then has as many lines or fewer: one change of the bar settles it.
    for (int pass = 0; pass < 2; ++pass) {
        const int visible = visibleLineCount();
        const int maximum = std::max(0, linesSoFar() - visible);
        if (!m_bar && maximum == 0)
            return;
        QScrollBar *bar = verticalScrollBar();
        bar->setPageStep(visible);
        bar->setRange(0, maximum);
        const bool needed = maximum > 0;
        if (needed != bar->isHidden())
            return;
        bar->setVisible(needed);
        updateText();
    }
}

int PlainTextView::lineOf(int position) const
{
    ensureLayout();
    while (!m_complete && position >= m_wrapFrom)
        wrapPiece();
    const int *starts = m_starts.get();
    const int *it = std::upper_bound(starts, starts + m_startCount, position);
    return int(std::max<std::ptrdiff_t>(0, it - starts - 1));
}

int PlainTextView::lineStart(int line) const
{
    return m_starts[size_t(line)];
}

int PlainTextView::lineEnd(int line) const
{
    haveLine(line + 1);
    int end = size_t(line) + 1 < m_startCount ? m_starts[size_t(line) + 1] : int(m_text.size());
    const int start = lineStart(line);
    if (end > start && m_text.at(end - 1) == u'\n')
        --end;
    if (end > start && m_text.at(end - 1) == u'\r')
        --end;
    return end;
}

void PlainTextView::layoutLine(int line, QTextLayout &layout) const
{
    const int start = lineStart(line);
    QString text = m_text.mid(start, lineEnd(line) - start);
    // Separators that would start a new line inside one drawn line are drawn as blanks.
    text.replace(QChar::LineSeparator, u' ').replace(QChar::ParagraphSeparator, u' ');
    layout.setText(text);
    layout.setFont(measures().font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabStop);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid())
        textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
}

void PlainTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!(event->region() - contentsRect()).isEmpty())
        drawFrame(&painter);
    const QRect text = textArea();
    // Not the bounding rectangle of all to paint, which is the whole view when the frame is.
    const QRect dirty = (event->region() & text).boundingRect();
    if (dirty.isEmpty())
        return;
    painter.fillRect(dirty, m_background.isValid() ? QBrush(m_background) : palette().brush(QPalette::Base));
    painter.setClipRect(dirty);
    painter.translate(text.topLeft());
    ensureLayout();
    const int height = lineHeight();
    const int top = firstVisibleLine();
    // The lines in the area to paint, and the one above it for what of it reaches down.
    const QRect area = dirty.translated(-text.topLeft());
    const int first = top + std::max(0, (area.top() - margin) / height - 1);
    const int last =
        std::min({linesSoFar() - 1, top + visibleLineCount(), top + (area.bottom() - margin) / height});
    const int selectionStart = std::min(m_caret, m_anchor);
    const int selectionEnd = std::max(m_caret, m_anchor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(m_textColour.isValid() ? m_textColour : palette().color(QPalette::Text));
    for (int line = first; line <= last; ++line) {
        QTextLayout layout;
        layoutLine(line, layout);
        const int start = lineStart(line);
        const int end = lineEnd(line);
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < end && selectionEnd > start) {
            const int from = std::max(selectionStart, start);
            selections.append({from - start, std::min(selectionEnd, end) - from, selected});
        }
        const QPointF at(margin, margin + (line - top) * height);
        layout.draw(&painter, at, selections);
        if (hasFocus() && caretLine() == line) {
            layout.drawCursor(&painter, at, m_caret - start);
            const QTextLine drawn = layout.lineAt(0);
            m_caretDrawn = QRect(int(at.x() + drawn.cursorToX(m_caret - start)) - 4, int(at.y()), 9,
                                 std::max(height, int(std::ceil(drawn.height()))));
        }
    }
}

void PlainTextView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeScrollBar();
    updateScrollBar();
}

void PlainTextView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    updateScrollBar();
}

void PlainTextView::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        placeScrollBar();
        m_measures.reset();
        invalidateLayout();
    }
}

// The wheel scrolls as the bar's own wheel does; a wheel turned sideways, or a text that fits,
// leaves the event to the window.
void PlainTextView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (m_bar && std::abs(delta.y()) >= std::abs(delta.x()))
        QCoreApplication::sendEvent(m_bar, event);
    else
        event->ignore();
}

// Not the base's, which repaints the whole view.
void PlainTextView::focusInEvent(QFocusEvent *)
{
    updateFocusLook();
}

void PlainTextView::focusOutEvent(QFocusEvent *)
{
    updateFocusLook();
}

void PlainTextView::updateFocusLook()
{
    update(QRegion(rect()).subtracted(contentsRect())); // the frame, for a style that marks the focus
    if (!isVisible())
        return;
    const int height = lineHeight();
    const int top = firstVisibleLine();
    const int bottom = top + visibleLineCount();
    auto rowTop = [&](int line) { return margin + (line - top) * height; };
    if (hasFocus()) {
        // The caret's line, and the next for a caret higher than a row.
        const int line = caretLine();
        if (line >= top && line <= bottom)
            updateText(QRect(0, rowTop(line), textArea().width(), 2 * height));
    } else {
        updateText(m_caretDrawn);
        m_caretDrawn = QRect();
    }
    const QPalette &colours = palette();
    const bool selectionChanges = colours.brush(QPalette::Active, QPalette::Highlight) !=
                                      colours.brush(QPalette::Inactive, QPalette::Highlight) ||
                                  colours.brush(QPalette::Active, QPalette::HighlightedText) !=
                                      colours.brush(QPalette::Inactive, QPalette::HighlightedText);
    if (m_caret != m_anchor && selectionChanges) {
        const int from = std::max(top, lineOf(std::min(m_caret, m_anchor)));
        const int to = std::min(bottom, lineOf(std::max(m_caret, m_anchor)));
        if (from <= to)
            updateText(QRect(0, rowTop(from), textArea().width(), rowTop(to + 1) - rowTop(from)));
    }
}

void PlainTextView::setCursorPosition(int position, bool keepAnchor)
{
    moveCaret(position, keepAnchor);
}

int PlainTextView::caretLine() const
{
    ensureLayout();
    if (m_caretLine >= 0 && size_t(m_caretLine) < m_startCount && lineStart(m_caretLine) <= m_caret &&
        m_caret <= lineEnd(m_caretLine))
        return m_caretLine;
    return lineOf(m_caret);
}

void PlainTextView::moveCaret(int position, bool keepAnchor, int line)
{
    m_caretLine = line;
    position = std::clamp(position, 0, int(m_text.size()));
    if (insidePair(position))
        --position;
    m_caret = position;
    if (!keepAnchor)
        m_anchor = position;
    updateText();
}

QString PlainTextView::selectedText() const
{
    const int from = std::min(m_caret, m_anchor);
    QString text = m_text.mid(from, std::max(m_caret, m_anchor) - from);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void PlainTextView::copy() const
{
    if (m_caret != m_anchor)
        QGuiApplication::clipboard()->setText(selectedText());
}

bool PlainTextView::insidePair(int position) const
{
    return position > 0 && position < m_text.size() &&
           ((m_text.at(position) == u'\n' && m_text.at(position - 1) == u'\r') ||
            m_text.at(position).isLowSurrogate());
}

int PlainTextView::stepped(int position, int direction) const
{
    if (direction < 0) {
        if (position <= 0)
            return 0;
        --position;
        if (insidePair(position))
            --position;
        return position;
    }
    if (position >= m_text.size())
        return int(m_text.size());
    const bool pair = position + 1 < m_text.size() &&
                      ((m_text.at(position) == u'\r' && m_text.at(position + 1) == u'\n') ||
                       (m_text.at(position).isHighSurrogate() && m_text.at(position + 1).isLowSurrogate()));
    return position + (pair ? 2 : 1);
}

int PlainTextView::positionInLine(int line, qreal x) const
{
    QTextLayout layout;
    layoutLine(line, layout);
    const int column = layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x) : 0;
    return std::min(lineStart(line) + column, lineEnd(line));
}

qreal PlainTextView::xOf(int position, int line) const
{
    QTextLayout layout;
    layoutLine(line, layout);
    return layout.lineCount() > 0 ? layout.lineAt(0).cursorToX(position - lineStart(line)) : 0;
}

int PlainTextView::lineAt(const QPoint &point) const
{
    return std::clamp(firstVisibleLine() + int(std::floor(qreal(point.y() - margin) / lineHeight())), 0,
                      linesSoFar() - 1);
}

void PlainTextView::ensureCaretVisible()
{
    if (!m_bar) // the text fits
        return;
    const int line = caretLine();
    const int visible = visibleLineCount();
    if (line < m_bar->value())
        m_bar->setValue(line);
    else if (line >= m_bar->value() + visible)
        m_bar->setValue(line - visible + 1);
}

void PlainTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool hasSelection = m_caret != m_anchor;
    const int line = caretLine();
    int position = m_caret;
    int onLine = -1; // the drawn line the caret goes to, where that is not clear from its position
    bool vertical = false;
    int lines = 0; // lines to move up (negative) or down
    switch (event->key()) {
    case Qt::Key_Left:
        position = hasSelection && !select ? std::min(m_caret, m_anchor) : stepped(m_caret, -1);
        break;
    case Qt::Key_Right:
        position = hasSelection && !select ? std::max(m_caret, m_anchor) : stepped(m_caret, 1);
        break;
    case Qt::Key_Home:
        position = control ? 0 : lineStart(line);
        onLine = control ? -1 : line;
        break;
    case Qt::Key_End:
        position = control ? int(m_text.size()) : lineEnd(line);
        onLine = control ? -1 : line;
        break;
    case Qt::Key_Up:
        lines = -1;
        break;
    case Qt::Key_Down:
        lines = 1;
        break;
    case Qt::Key_PageUp:
        lines = -visibleLineCount();
        break;
    case Qt::Key_PageDown:
        lines = visibleLineCount();
        break;
    default:
        event->ignore();
        return;
    }
    if (lines != 0) {
        vertical = true;
        if (m_goalX < 0)
            m_goalX = xOf(m_caret, line);
        const int target = line + lines;
        if (target < 0) {
            position = 0;
        } else if (!haveLine(target)) {
            position = int(m_text.size());
        } else {
            position = positionInLine(target, m_goalX);
            onLine = target;
        }
    }
    moveCaret(position, select, onLine);
    if (!vertical)
        m_goalX = -1;
    ensureCaretVisible();
    event->accept();
}

void PlainTextView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = textPointOf(event);
    const int line = lineAt(at);
    moveCaret(positionInLine(line, at.x() - margin), event->modifiers() & Qt::ShiftModifier, line);
    m_goalX = -1;
}

void PlainTextView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = textPointOf(event);
    if (m_bar && at.y() < 0)
        m_bar->setValue(m_bar->value() - 1);
    else if (m_bar && at.y() > textArea().height())
        m_bar->setValue(m_bar->value() + 1);
    const int line = lineAt(at);
    moveCaret(positionInLine(line, at.x() - margin), true, line);
    m_goalX = -1;
}

void PlainTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = textPointOf(event);
    const int at = positionInLine(lineAt(point), point.x() - margin);
    auto inWord = [this](int i) {
        return i >= 0 && i < m_text.size() && !isBlank(m_text.at(i).unicode()) &&
               !isBreak(m_text.at(i).unicode());
    };
    int from = at, to = at;
    while (inWord(from - 1))
        --from;
    while (inWord(to))
        ++to;
    setCursorPosition(from);
    setCursorPosition(to, true);
}
