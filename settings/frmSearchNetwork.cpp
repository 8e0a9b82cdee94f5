/*
 * Loading the window fills "Your User List:" from the address book and starts a search that asks
 * one address at a time. probeHost connects, winsock_Connect sends the probe, and then an answer,
 * an error, a closed peer or the timer each move on through nextHost. The search ends at lastHost
 * or on Stop, through endSearch. The flags searching and accepted make the socket and timer
 * handlers ignore events that come after the end or before a connection. "Add >>" puts the
 * selected found rows into lstSort, lstUsers and addedLines; OK passes addedLines to the file-work
 * thread, which reads the book again and writes it.
 */
#include "settings/frmSearchNetwork.h"

#include "platform/DialogKeys.h"
#include "platform/ProgramContext.h"
#include "platform/frmMessageBox.h"
#include "platform/socketControl.h"
#include "settings/addressBook.h"
#include "settings/frmSettings.h"
#include "settings/networkSearch.h"
#include "settings/yourData.h"
#include "store/ProgramState.h"
#include "store/messagePayload.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace networkSearch;

frmSearchNetwork::frmSearchNetwork(SearchWaits waits) : Form(QStringLiteral("SearchNetwork")), waits(waits)
{
    setWindowTitle(QStringLiteral("Searching Network..."));

    lstFound = new QListWidget(this);
    lstFound->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstUsers = new QListWidget(this);
    lstUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    for (QListWidget *list : {lstFound, lstUsers})
        list->setMinimumSize(210, 220);
    cmdAdd = new QPushButton(QStringLiteral("Add >>"), this);
    cmdAdd->setEnabled(false);
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText);
    cmdStop = new QPushButton(QStringLiteral("Stop Search"), this);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {cmdAdd, cmdStop, cmdOk, cmdCancel}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
    }

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Users Found:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Your User List:"), this), 0, 2);
    grid->addWidget(lstFound, 1, 0);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(cmdAdd);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(lstUsers, 1, 2);
    grid->addWidget(Label2, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    timer = new QTimer(this);
    // Single shot, so each start arms exactly one wait: timer_Timer moves on once per address, and
    // probeHost or winsock_Connect arm it again.
    timer->setSingleShot(true);
    winsock = new SocketControl(9001, this);

    connect(winsock, &SocketControl::Connect_, this, &frmSearchNetwork::winsock_Connect);
    connect(winsock, &SocketControl::DataArrival, this, &frmSearchNetwork::winsock_DataArrival);
    connect(winsock, &SocketControl::Error, this, &frmSearchNetwork::winsock_Error);
    connect(winsock, &SocketControl::PeerClosed, this, &frmSearchNetwork::winsock_PeerClosed);
    connect(timer, &QTimer::timeout, this, &frmSearchNetwork::timer_Timer);
    connect(lstFound, &QListWidget::itemSelectionChanged, this, &frmSearchNetwork::lstFound_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmSearchNetwork::cmdAdd_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmSearchNetwork::cmdStop_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmSearchNetwork::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSearchNetwork::cmdCancel_Click);
    DialogKeys::install(this, cmdCancel);
}

frmSearchNetwork::~frmSearchNetwork() = default;

QString frmSearchNetwork::programDir()
{
    return program().mainDir();
}

QString frmSearchNetwork::ownAddress()
{
    if (const auto data = loadYourData(programDir()))
        return data->ownAddress;
    const frmSettings *settings = Form::existingSingle<frmSettings>();
    if (!settings)
        return QString();
    QStringList parts;
    for (int k = 1; k <= 4; ++k)
        parts << settings->yourIP[k]->text();
    return parts.join(u'.');
}

void frmSearchNetwork::addSorted(QListWidget *list, const QString &row)
{
    // Insertion from the end: with rows A and C, a new row B starts at 2, moves to 1 because B is
    // less than C, and stops because B is not less than A, so it lands between them.
    int at = list->count();
    while (at > 0 && employeeLineLess(row, list->item(at - 1)->text()))
        --at;
    list->insertItem(at, row);
}

void frmSearchNetwork::Form_Load()
{
    // An unreadable book shows nothing here; OK then reads it again before it writes.
    for (const QString &line : readEmployeeLines(programDir()).valueOr({})) {
        // lstSort keeps the book's lines as read, and lstUsers shows each of them as a
        // name-and-address row.
        insertEmployeeLine(lstSort, line);
        const EmployeeLineFields fields = splitEmployeeLine(line);
        addSorted(lstUsers, userRow(fields.name, fields.address));
    }
    // Any wait left over from an earlier loading is stopped before the first address is asked.
    timer->stop();
    searchPrefix = networkSearch::searchPrefix(ownAddress());
    hostNumber = firstHost;
    searching = true;
    probeHost();
}

void frmSearchNetwork::Form_Unload()
{
    searching = false;
    timer->stop();
    winsock->Close();
}

// ---- the search -----------------------------------------------------------------------------

void frmSearchNetwork::probeHost()
{
    // The same socket serves every address, so a connection still open to the previous one is
    // closed before RemoteHost changes.
    if (winsock->State() != SocketControl::sckClosed)
        winsock->Close();
    const QString address = probeAddress(searchPrefix, hostNumber);
    if (address.isEmpty()) {
        // An own address that gives no range of addresses: nothing is asked.
        endSearch(QStringLiteral("stopped search"));
        return;
    }
    winsock->RemoteHost = address;
    Label2->setText(QStringLiteral("searching ") + winsock->RemoteHost);
    // Cleared for each address, so that data arriving before this address accepts is ignored by
    // winsock_DataArrival.
    accepted = false;
    // Armed before Connect: an address that never accepts is given up after acceptMs, when
    // timer_Timer moves on.
    timer->start(waits.acceptMs);
    winsock->Connect();
}

void frmSearchNetwork::nextHost()
{
    ++hostNumber;
    // The search ends with "finished searching" once the number passes lastHost.
    if (hostNumber > lastHost) {
        endSearch(QStringLiteral("finished searching"));
        return;
    }
    probeHost();
}

void frmSearchNetwork::endSearch(const QString &status)
{
    // Cleared first, so that socket or timer events that arrive after the close return early
    // instead of asking further addresses.
    searching = false;
    timer->stop();
    winsock->Close();
    cmdStop->setEnabled(false);
    Label2->setText(status);
}

void frmSearchNetwork::winsock_Connect()
{
    if (!searching)
        return;
    // A host that takes the connection and never answers is given up after a while.
    accepted = true;
    timer->start(waits.answerMs);
    winsock->SendData(payload::searchNetRequest);
}

void frmSearchNetwork::winsock_DataArrival()
{
    // Data counts only while searching and after this address accepted the connection.
    if (!searching || !accepted)
        return;
    // Stops the answer wait, so that the timer does not move on a second time for the same
    // address.
    timer->stop();
    QString answer;
    winsock->GetData(answer);
    // A reply that isAnswerRow rejects is not listed, but the search still moves on.
    if (isAnswerRow(answer))
        addSorted(lstFound, answer);
    nextHost();
}

void frmSearchNetwork::winsock_Error()
{
    // Whatever the error: no copy at this address.
    if (!searching)
        return;
    timer->stop();
    nextHost();
}

void frmSearchNetwork::winsock_PeerClosed()
{
    // Closed without an answer: no copy there either.
    winsock_Error();
}

void frmSearchNetwork::timer_Timer()
{
    if (!searching)
        return;
    nextHost();
}

void frmSearchNetwork::cmdStop_Click()
{
    endSearch(QStringLiteral("stopped search"));
}

// ---- adding and closing -----------------------------------------------------------------------

void frmSearchNetwork::lstFound_Click()
{
    const QListWidgetItem *clicked = lstFound->currentItem();
    // Add is only ever enabled here; it stays enabled after the selection is cleared, and
    // cmdAdd_Click then finds nothing to add.
    if (clicked && clicked->isSelected())
        cmdAdd->setEnabled(true);
}

void frmSearchNetwork::cmdAdd_Click()
{
    for (int i = 0; i < lstFound->count(); ++i) {
        if (!lstFound->item(i)->isSelected())
            continue;
        // Rows that splitFoundRow cannot split are skipped.
        const auto found = splitFoundRow(lstFound->item(i)->text());
        if (!found)
            continue;
        const FoundUser user{cleanEmployeeField(found->name), cleanEmployeeField(found->address)};
        const QString row = userRow(user.name, user.address);
        // A name already in "Your User List:" at that address is skipped, so pressing Add again
        // adds no duplicates.
        if (!lstUsers->findItems(row, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            continue;
        const QString line = foundUserLine(user);
        // A full book stops the loop: the rows added before it stay, and the rows after it are not
        // tried.
        if (addEmployeeLine(lstSort, line) == AddResult::BookFull) {
            frmMessageBox::Mes(addressBookFullNotice());
            return;
        }
        addSorted(lstUsers, row);
        addedLines.append(line);
    }
}

void frmSearchNetwork::cmdOk_Click()
{
    if (addedLines.isEmpty()) {
        // Nothing was added, so the window closes without touching employee.dat.
        unload(CloseReason::Code);
        return;
    }
    // Written on the thread for the windows' file work, where the other changes of the book are
    // made one at a time; this window takes no input meanwhile.
    struct Outcome {
        QString notice;
        bool stays = false; // nothing written: the window stays
    };
    auto outcome = std::make_shared<Outcome>();
    const std::function<bool()> answered = waitWithoutInput(this);
    programState().fileWork.run(
        [mainDir = programDir(), added = addedLines, outcome] {
            // The book is read again, so that what another window wrote meanwhile stays; only
            // the entries added here go in, unless the book already has that name at that
            // address.
            Result<QStringList> read = readEmployeeLines(mainDir);
            // An unreadable book writes nothing; the notice is shown and the window stays open.
            if (!read) {
                *outcome = {employeeReadFailedNotice(), true};
                return;
            }
            QStringList &lines = *read;
            bool changed = false;
            bool full = false;
            for (const QString &line : added) {
                const EmployeeLineFields fields = splitEmployeeLine(line);
                // A match is on the name and address fields, not on the whole line, so the same
                // user with other groups counts as listed.
                const bool listed = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &existing) {
                    const EmployeeLineFields there = splitEmployeeLine(existing);
                    return there.name == fields.name && there.address == fields.address;
                });
                if (listed)
                    continue;
                if (addEmployeeLine(lines, line) == AddResult::BookFull) {
                    full = true;
                    break;
                }
                changed = true;
            }
            // The file is written only when at least one line went in; if writing fails, the old
            // file stays and the window stays open.
            if (changed && !writeEmployeeLines(mainDir, lines)) {
                *outcome = {employeeWriteFailedNotice(), true};
                return;
            }
            // A full book still writes the lines that fitted before it filled; the notice follows,
            // and the window closes.
            if (full)
                outcome->notice = addressBookFullNotice();
        },
        [this, answered, outcome] {
            // answered() is called once the work is done, and its result decides whether this
            // window is unloaded.
            const bool here = answered();
            if (!outcome->notice.isEmpty())
                frmMessageBox::Mes(outcome->notice);
            // The window closes only when answered() is true and nothing failed to be read or
            // written.
            if (here && !outcome->stays)
                unload(CloseReason::Code);
        });
}

void frmSearchNetwork::Form_QueryUnload(bool &cancel, CloseReason reason)
{
    // Not while the book is being written (the window takes no input then).
    if (!isEnabled() && reason == CloseReason::User)
        cancel = true;
}

void frmSearchNetwork::cmdCancel_Click()
{
    // Cancel drops addedLines and the changes to lstSort; nothing is written.
    unload(CloseReason::Code);
}
