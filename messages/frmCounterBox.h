#pragma once
// The new-message counter box: a small frameless box above all windows that counts the
// messages announced in the "countBox" and "folder" styles, red and blinking once an urgent
// one came. It is dragged by its contents (its place is kept in position.dat), a right
// press asks for the start-up window's File menu, and a double click reveals the hidden
// message windows behind the password (or opens the message manager in the "folder" style)
// and closes the box.
#include "platform/Form.h"

#include <QObject>
#include <QPoint>

class QFrame;
class QLabel;
class QTimer;

// What a counter box asks of the program. The File menu and the messages it counts belong to
// the start-up window, which answers these.
class CounterBoxRequests : public QObject
{
    Q_OBJECT
signals:
    // A right press on the box: the File menu at a place on the screen.
    void menuWanted(const QPoint &at);
    // The messages counted without a window are to get their windows (hidden) now.
    void windowsWanted();
};

class frmCounterBox : public Form
{
    Q_OBJECT
public:
    frmCounterBox();
    // The requests of every counter box of the program.
    static CounterBoxRequests &requests();
    // The one box of the program, created on first touch (and again after it was unloaded).
    static frmCounterBox *instance() { return Form::single<frmCounterBox>(); }

    QLabel *messages = nullptr; // the count, "0" at load
    QLabel *image = nullptr;
    QLabel *lblBack = nullptr;
    QFrame *lines[4] = {};
    QTimer *timer = nullptr; // 500 ms blink, off at load

    // The announcement's steps: show the box, count one more, and for an urgent message turn
    // the count red and start the blink.
    void countMessage(bool isUrgent);
    // The count as it stands, and a count set anew when messages it counted were taken out: blue
    // and still, or red and blinking while an urgent one is left.
    int count() const;
    void recount(int count, bool urgentLeft);

    // Reveals the hidden message windows (or opens the message manager) and closes the box.
    void ShowMessages();
    // A press of the mouse button (1 left, 2 right) on the box.
    void Dragger(int button);
    void SaveLocation();
    void timer_Timer();

    // Top and Left in twips.
    int topTwips() const;
    int leftTwips() const;

protected:
    void Form_Load() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reveal();
    bool pressed(QMouseEvent *event);
    void moved(QMouseEvent *event);
    void released(QMouseEvent *event);

    bool m_dragging = false;
    QPoint m_grabOffset;
    // The place read from position.dat, in twips, and where it put the box: while the box
    // stays there, its place is written back exactly as read.
    QPoint m_placedTwips;
    QPoint m_placedPixels;
};
