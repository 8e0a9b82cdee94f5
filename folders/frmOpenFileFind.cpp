// The message manager's Find command and the search the find dialog runs.
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"

#include "store/queueStore.h"

#include <QComboBox>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

void frmOpenFile::mnuFind_Click()
{
    Form::single<frmFind>()->show();
}

void frmOpenFile::FindText()
{
    const frmFind *dialog = Form::existingSingle<frmFind>();
    const QString text = dialog ? dialog->txtFind->text() : QString();
    const QString folder = cboType->currentText();
    const int n = std::min(lstMessages->count(), int(sortedRows.size()));

    // Which lines hold the text. The queue is read once; a queue that cannot be read holds
    // nothing.
    std::vector<bool> found(size_t(n), false);
    if (n > 0 && folder == messageList::unsentEntry) {
        if (const auto queue = unsentQueue().read())
            for (int k = 0; k < n; ++k) {
                const auto entry = listedMessage::queueEntryOf(queue->entries, sortedRows[size_t(k)]);
                found[size_t(k)] = entry && listedMessage::entryHolds(queue->entries[*entry], text);
            }
    } else {
        for (int k = 0; k < n; ++k)
            found[size_t(k)] = listedMessage::fileHolds(
                listedMessage::storedPath(programDir(), folder, sortedRows[size_t(k)]), text);
    }

    // The result is the selection: found lines selected, every other one not. The first found
    // line takes the focus, so the caption, the view and every command act on what is shown
    // selected; a search that finds nothing leaves no message shown.
    // Each run of adjacent found lines is one range: the selection's work grows with its
    // ranges, and a line each would make every later command on it quadratic.
    QItemSelection selection;
    int first = -1;
    for (int k = 0; k < n; ++k) {
        if (!found[size_t(k)])
            continue;
        int last = k;
        while (last + 1 < n && found[size_t(last + 1)])
            ++last;
        selection.select(lstMessages->model()->index(k, 0), lstMessages->model()->index(last, 0));
        if (first < 0)
            first = k;
        k = last;
    }
    {
        const QSignalBlocker quiet(lstMessages);
        lstMessages->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (first >= 0)
            lstMessages->selectionModel()->setCurrentIndex(lstMessages->model()->index(first, 0),
                                                           QItemSelectionModel::NoUpdate);
    }
    if (first < 0)
        showNoSingleMessage();
    else
        lstMessages_Click();
}
