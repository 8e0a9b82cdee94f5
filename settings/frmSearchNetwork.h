#pragma once
// The network search "Searching Network...": asks every address .1 to .254 of the own range,
// one at a time, with the probe "searchNet", lists the copies that answer and lets the user add
// them to the address book. OK writes employee.dat; Cancel or the close box write nothing.
// Loading the window starts the search; it runs on the event loop, the window stays usable.
#include "platform/Form.h"

#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class SocketControl;

// How long the search gives one address: to accept the connection, and once it has accepted,
// to answer. Tests shorten them.
struct SearchWaits {
    int acceptMs = 500;
    int answerMs = 3000;
};

class frmSearchNetwork : public Form
{
    Q_OBJECT
public:
    explicit frmSearchNetwork(SearchWaits waits = SearchWaits());
    ~frmSearchNetwork() override;

    // --- controls -----------------------------------------------------------------------
    QListWidget *lstFound = nullptr; // "Users Found:", sorted, extended selection
    QListWidget *lstUsers = nullptr; // "Your User List:", sorted
    QPushButton *cmdAdd = nullptr;   // "Add >>", disabled until a found row is selected
    QLabel *Label2 = nullptr;        // "searching " + address, "finished searching", "stopped search"
    QPushButton *cmdStop = nullptr;  // "Stop Search"
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    QTimer *timer = nullptr; // the wait for the address being asked
    SocketControl *winsock = nullptr;
    QStringList lstSort; // the lines of employee.dat as they will be written back

    // --- form-level state ----------------------------------------------------------------
    QString searchPrefix; // the own address up to and including its third "."
    int hostNumber = 0;   // the last number of the address being asked; 255: done

    // --- handlers -----------------------------------------------------------------------
    void winsock_Connect();
    void winsock_DataArrival();
    void winsock_Error();
    void winsock_PeerClosed();
    void timer_Timer();
    void cmdStop_Click();
    void lstFound_Click();
    void cmdAdd_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

    bool isSearching() const { return searching; }

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, CloseReason reason) override;
    void Form_Unload() override;

private:
    void probeHost();
    void nextHost();
    void endSearch(const QString &status);
    static void addSorted(QListWidget *list, const QString &row);
    // The program directory and the own address (the one place that reaches outside the window).
    static QString programDir();
    static QString ownAddress();

    SearchWaits waits;
    bool searching = false;
    bool accepted = false;  // the address being asked took the connection
    QStringList addedLines; // what "Add >>" took into lstSort, written by OK
};
