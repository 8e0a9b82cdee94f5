#pragma once
// The spinner: two arrow buttons stacked, as the old up-down control. A press of the upper
// arrow (or the Up key while the spinner has the focus) gives UpClick, of the lower one (or
// the Down key) DownClick, each followed by Change: the spinner's value wraps round, so
// every step changes it. Holding a button down repeats the step.
#include <QWidget>

class QToolButton;

class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void UpClick();
    void DownClick();
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void step(bool up);

    QToolButton *m_up;
    QToolButton *m_down;
};
