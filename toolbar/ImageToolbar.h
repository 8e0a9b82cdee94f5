#pragma once
// Picture-button toolbars: every button is a stack of separate picture boxes on the host
// window (a rest picture, a hover picture, optionally a disabled picture, per picture family),
// and a button changes its look by showing one picture box and hiding the others. A hover
// starts on a pointer move over the rest picture and ends when a 100 ms poll of the pointer
// position finds it outside the rest picture; a left press on the hover picture shows the
// pressed look (the rest picture framed, one pixel up and left) and the release runs the
// button's action only when the pointer is still strictly inside the button.
//
// The toolbar owns everything of a host's toolbar but the host's own commands: the band the
// pictures lie on (a grey strip between a 3-D rule above it and a grey rule under it), the
// picture boxes of every family, their disabled looks (a disabled picture per button, or
// overlays that lie over a button and take its pointer), the hover state and the poll. A host
// gives only data: the number of buttons, the rest places per family, the tool tips, the
// pictures, the actions and its steps.
#include "settings/yourData.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QFrame;

// A picture box: shows one picture, takes its size (two pixels more each way while it has
// its single-line frame), carries an optional tool tip, and reports the mouse to hooks.
// Like the picture boxes of the forms it stands in for, it keeps the mouse events it gets.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    // A box that holds no picture keeps the size it was given here (its design size).
    void setEmptySize(const QSize &size);
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }
    // The pressed look's frame: a sunken single line around the picture.
    void setFramed(bool framed);
    bool framed() const { return m_framed; }

    std::function<void(Qt::MouseButtons held)> onMove;
    std::function<void(Qt::MouseButton button)> onPress;
    std::function<void(Qt::MouseButton button)> onRelease;
    std::function<void(Qt::MouseButton button)> onDoubleClick; // when unset, a double click is a press
    // A click: a left release with the pointer still inside the box (after onRelease).
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void fitToPicture();
    QPixmap m_picture;
    QSize m_emptySize;
    bool m_framed = false;
};

// The three picture families, one per toolbar style.
enum class ButtonFamily { but = 0, text = 1, tp = 2 };
// "text only" -> text, "pictures and text" -> tp, any other style (an unset one too) -> but.
ButtonFamily familyForStyle(ToolbarStyle toolbarStyle);
// The size of a family's rest pictures (27 x 21, 46 x 21, 46 x 32); hover and disabled pictures
// are 4 pixels wider and taller.
QSize restSize(ButtonFamily family);
QSize hoverSize(ButtonFamily family);

class ImageToolbar : public QObject
{
    Q_OBJECT
public:
    // host: the window (or its client area) the pictures lie on; positions are its pixels.
    ImageToolbar(QWidget *host, int buttonCount);
    ~ImageToolbar() override;

    int buttonCount() const { return m_count; }
    QWidget *host() const { return m_host; }

    // Creates a family's picture boxes on the host, stacked above everything made so far
    // (beneath the overlays): rest pictures at Top 3 and restLefts[i - 1], shown only for the
    // but family; hover (and, when asked, disabled) pictures at Left - 1, Top 2, hidden. Each
    // box has its family's size until it is given a picture (then it takes the picture's).
    void addFamily(ButtonFamily family, const std::vector<int> &restLefts, bool withDisabled = false);

    // The band beneath the pictures: a grey rule at y 0 and a white one at y 1, ruleWidth long;
    // the grey strip (RGB 192, 192, 192) from y 2, stripWidth wide and 25 high; a grey rule
    // under it at y 27, bottomRuleWidth long. It lies beneath everything else on the host.
    struct Band {
        QFrame *darkRule = nullptr;   // y 0
        QFrame *lightRule = nullptr;  // y 1
        QFrame *strip = nullptr;      // from y 2
        QFrame *bottomRule = nullptr; // under the strip
    };
    const Band &addBand(int ruleWidth, int stripWidth, int bottomRuleWidth);
    // The band's four parts as rectangles and colours, in the order of Band (a host that draws
    // its band instead of having these frames).
    struct BandPart {
        const char *name;
        QRect rect;
        QColor colour;
    };
    static std::array<BandPart, 4> bandParts(int ruleWidth, int stripWidth, int bottomRuleWidth);
    const Band &band() const { return m_band; }
    // The taller pictures of "pictures and text": the strip grows by dy (shrinks for a negative
    // dy) and the rule under it moves with its lower edge, so the strip stays behind every
    // picture.
    void growBand(int dy);

    // A disabled look that lies over a button: a picture box at geometry (its size until it
    // is given a picture), hidden, with no tool tip and no handlers, above every picture of
    // the toolbar. While it is shown it takes the pointer over its whole rectangle, so the
    // button beneath gets no hover start, press or release. The host shows and hides it.
    PictureBox *addOverlay(const QRect &geometry, const QString &name = QString());
    bool hasFamily(ButtonFamily family) const;
    // Button i (1..N) of a family; nullptr for a family or a disabled picture that is absent.
    // The hover picture boxes are made by addFamily, or, after makeHoverOnFirstUse(), when
    // first asked for (most buttons of most windows are never hovered): then a box takes the
    // place among the host's widgets it would have had from the start, right when it is made.
    void makeHoverOnFirstUse() { m_hoverOnFirstUse = true; }
    PictureBox *rest(ButtonFamily family, int i) const;
    PictureBox *hover(ButtonFamily family, int i) const;
    PictureBox *disabled(ButtonFamily family, int i) const;
    // Button i's hover picture and tool tip, kept until its picture box is made.
    void setHoverPicture(ButtonFamily family, int i, const QPixmap &picture);
    void setHoverToolTip(ButtonFamily family, int i, const QString &tip);
    // Whether button i's hover picture box has been made.
    bool hasHoverBox(ButtonFamily family, int i) const;
    // Moves button i's rest picture to left and its hover and disabled pictures to left - 1.
    void setRestLeft(ButtonFamily family, int i, int left);

    // The action of button i, run by a release strictly inside the button.
    void setAction(int i, std::function<void()> action);
    // Host steps of the release: right after the rest look is put back, and after the action.
    void setStepAfterRestore(std::function<void(ButtonFamily, int)> step)
    {
        m_afterRestore = std::move(step);
    }
    void setStepAfterAction(std::function<void(ButtonFamily, int)> step) { m_afterAction = std::move(step); }
    // The family whose rest pictures the hover-exit poll tests.
    void setPolledFamily(ButtonFamily family) { m_polled = family; }
    ButtonFamily polledFamily() const { return m_polled; }

    // Shows rest pictures 1..N of the family and hides the rest pictures of the others;
    // hover and disabled pictures stay as they are.
    void applyToolbarStyle(ButtonFamily family);
    // Disabled look of button k: the rest picture hidden and disabled, the disabled picture
    // shown; and back.
    void disableButton(ButtonFamily family, int k);
    void enableButton(ButtonFamily family, int k);

    // The mechanism's steps. The picture boxes call them; hosts may call them too.
    void hoverStart(ButtonFamily family, int i, Qt::MouseButtons held);
    void press(ButtonFamily family, int i, Qt::MouseButton button);
    void release(ButtonFamily family, int i, Qt::MouseButton button);
    void timer_Timer();
    // Ends button i's hover: its hover picture hidden, its flag cleared and the poll stopped;
    // the rest picture stays as it is.
    void endHover(ButtonFamily family, int i);

    // The pointer in the host's pixels (the system pointer position, mapped).
    QPoint pointerPosition() const;

    // Toolbar state: hoverFlags[0..N] (element 0 belongs to no button), the button last
    // hovered, pressed or released, and the 100 ms hover-exit poll.
    std::vector<bool> hoverFlags;
    int curButton = 0;
    QTimer *timer = nullptr;

private:
    // What a hover picture box not made yet will have.
    struct HoverLook {
        QPixmap picture;
        QString tip;
        int left = 0; // the box's left; its top is 2
    };
    struct Family {
        bool present = false;
        std::vector<PictureBox *> rest, hover, disabled; // index 0 unused
        std::vector<HoverLook> hoverLooks;               // for the boxes not made yet
    };
    bool valid(int i) const { return i >= 1 && i <= m_count; }
    // The hover box if it has been made (nullptr otherwise): for steps that only hide it.
    PictureBox *madeHover(ButtonFamily family, int i) const;
    PictureBox *makeHover(ButtonFamily family, int i);
    void connectBoxes(ButtonFamily family, int i);
    void raiseOverlays();
    void holdPointer(PictureBox *box);
    void letPointerGo();

    QWidget *m_host;
    int m_count;
    std::array<Family, 3> m_families;
    Band m_band;
    std::vector<PictureBox *> m_overlays;
    std::vector<std::function<void()>> m_actions;
    std::function<void(ButtonFamily, int)> m_afterRestore;
    std::function<void(ButtonFamily, int)> m_afterAction;
    ButtonFamily m_polled = ButtonFamily::but;
    bool m_hoverOnFirstUse = false;
    QPointer<PictureBox> m_holding; // the pressed rest picture that holds the pointer
};
