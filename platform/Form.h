#pragma once
// The forms run time every window is built on: load (Form_Load once), show/hide, unload
// with a close reason that Form_QueryUnload may refuse, the registry of loaded forms in
// load order, activation, and shared single windows created on first touch.
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <typeindex>

enum class CloseReason {
    User,    // the close box or the system menu
    Code,    // the program itself (Unload from code)
    Session, // the desktop session ends
};

class Form : public QWidget
{
    Q_OBJECT
public:
    explicit Form(const QString &tag = QString(), QWidget *parent = nullptr);
    ~Form() override;

    // The one font of every window's captions, text boxes and lists.
    static QFont windowFont();

    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    // Registers the form and runs Form_Load, once. Every way of showing it (show(), a timer,
    // a layout, QWidget::show through a base pointer) loads it first: setVisible does.
    void load();
    bool isLoaded() const { return m_loaded; }
    // Shows (loading first) and makes it the active form of the program (Form_Activate).
    void show();
    void showMinimized();
    // Loads the form before it becomes visible (an unloaded form is never shown). A form the
    // program hides stops being the active form: the next showing activates it again.
    void setVisible(bool visible) override;
    // Asks Form_QueryUnload with the reason; when nobody refuses, runs Form_Unload, hides
    // the window, removes it from the registry and deletes it later (safe inside its own
    // handlers: hold other forms in QPointer). Returns true when the form was unloaded.
    bool unload(CloseReason reason = CloseReason::Code);
    bool isUnloading() const { return m_unloaded; }

    // A form that goes only with the program (the counter box): the shut-down's walk passes it
    // over, and the start-up window takes it away once every other window has gone.
    void setGoesWithProgram(bool goes) { m_goesWithProgram = goes; }
    bool goesWithProgram() const { return m_goesWithProgram; }
    // The shut-down's walk: every loaded form but keeper and the forms that go with the
    // program is asked to unload with the reason, newest first; a form that another one's
    // unloading took away is not asked again. The forms that refuse are brought before the
    // user (showRefused), so that nothing stays open out of sight. True when no other form
    // is left. A form shown while the walk runs (the message box with a refusing window's
    // notice) is not asked: it stays before the user.
    static bool unloadOthers(Form *keeper, CloseReason reason);
    // Brings a form that refused to close before the user: a hidden one is shown, a shown one
    // raised and activated. A minimised one keeps its taskbar entry: restoring it may ask for
    // a password, which is for the user to start.
    void showRefused();
    // Moves the window, when its frame reaches past the available area of the screen that
    // holds it, just far enough that the frame lies wholly within that area (a frame larger
    // than the area keeps its top left corner in view). Before the window manager has framed
    // the window, its frame is taken to be as wide as the active window's (or that of the form
    // the window manager framed last), which costs the same whatever the number of windows. A
    // window that the program places itself (moved before it is shown) is kept on its screen
    // this way each time it opens, and once more when the window manager has framed it.
    void keepOnScreen();
    // The frame a window gets: that of window when it is shown and framed, else the one the
    // window manager gave the form it framed last (null before it framed one), as a window not
    // framed yet is framed alike.
    static QMargins frameLike(const QWidget *window);
    // Where keepOnScreen puts the top left corner of a frame for the available area.
    static QPoint onScreen(const QRect &frame, const QRect &area);

    // Loaded forms in load order.
    static QList<Form *> forms();
    static QList<Form *> formsWithTag(const QString &tag);
    // The form that last became the program's active form (nullptr when none).
    static Form *activeForm();
    // The desktop session ends: every form is asked to unload with CloseReason::Session,
    // newest first, by the shut-down's walk (unloadOthers); the first form loaded (the start-up
    // window) is asked last, and only when every other form went, and the forms that go with
    // the program go after it. False when a form stayed: the program goes on.
    // The forms run time does this when the desktop asks the program to save its data
    // (QGuiApplication::commitDataRequest) and cancels the session's end when a form stays.
    static bool endSession();
    // The shared single instance of T, created (not loaded) on first touch and again after
    // it was unloaded.
    template <class T> static T *single()
    {
        auto &slot = singles()[std::type_index(typeid(T))];
        if (!slot || static_cast<Form *>(slot.data())->isUnloading()) {
            T *created = new T();
            slot = created;
        }
        return static_cast<T *>(slot.data());
    }
    // The shared instance of T when one exists and is not unloading, else nullptr.
    template <class T> static T *existingSingle()
    {
        auto it = singles().find(std::type_index(typeid(T)));
        if (it == singles().end() || !it.value() || static_cast<Form *>(it.value().data())->isUnloading())
            return nullptr;
        return static_cast<T *>(it.value().data());
    }

signals:
    void unloaded(Form *form);

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    // Set cancel to true to refuse the unload.
    virtual void Form_QueryUnload(bool &cancel, CloseReason reason)
    {
        Q_UNUSED(cancel);
        Q_UNUSED(reason);
    }
    virtual void Form_Unload() {}

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // A window the program placed, about to open: kept on its screen.
    void keepOnScreenWhenOpening();
    void keepOnScreenWhenFramed();
    void activated();
    static QHash<std::type_index, QPointer<QObject>> &singles();

    QString m_tag;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_inQueryUnload = false;
    bool m_goesWithProgram = false;
    bool m_keepOnScreenWhenFramed = false;
    quint64 m_shownInWalk = 0; // the number of the shut-down's walk that it came up in
    QPoint m_placeAskedFor;
};

// Notifies when the registry of loaded forms becomes empty (the program ends then).
class FormRegistry : public QObject
{
    Q_OBJECT
public:
    static FormRegistry *instance();
signals:
    void lastFormUnloaded();
};

// A window that waits for work elsewhere (on a disk thread): window, and alsoWaiting when given,
// take no input, window with the wait cursor, until the returned function is called, which gives
// them input back (window's focus where it was) and says whether window is still there.
std::function<bool()> waitWithoutInput(QWidget *window, QWidget *alsoWaiting = nullptr);
