// The message manager's Find command and the search the find dialog runs.
#include "folders/frmFind.h"
#include "folders/frmOpenFile.h"

#include "store/queueStore.h"

#include <QComboBox>
#include <QLineEdit>

void frmOpenFile::mnuFind_Click()
{
    Form::single<frmFind>()->show();
}

void frmOpenFile::FindText()
{
    const frmFind *dialog = Form::existingSingle<frmFind>();
    const QString text = dialog ? dialog->txtFind->text() : QString();
    const QString folder = cboType->currentText();
    const std::vector<messageList::Row> &rows = m_listed.rows();
    const int n = m_listed.count();

    // Which lines hold the text. The queue is read once; a queue that cannot be read holds
    // nothing.
    std::vector<bool> found(size_t(n), false);
    if (n > 0 && folder == messageList::unsentEntry) {
        if (const auto queue = unsentQueue().read())
            for (int k = 0; k < n; ++k) {
                const auto entry = listedMessage::queueEntryOf(queue->entries, rows[size_t(k)]);
                found[size_t(k)] = entry && listedMessage::entryHolds(queue->entries[*entry], text);
            }
    } else {
        for (int k = 0; k < n; ++k)
            found[size_t(k)] = listedMessage::fileHolds(
                listedMessage::storedPath(programDir(), folder, rows[size_t(k)]), text);
    }

    // The result is the selection: found lines selected, every other one not. The first found
    // line takes the focus, so the caption, the view and every command act on what is shown
    // selected; a search that finds nothing leaves no message shown (and the focus where it was).
    // Each run of adjacent found lines is one range: the list widget's work grows with its
    // ranges, and a range for each line would make every later command on it quadratic.
    const std::vector<MessageSelection::Range> ranges = MessageSelection::rangesOf(found);
    m_listed.select(ranges, ranges.empty() ? m_listed.focus() : ranges.front().first);
    showSelection();
    if (ranges.empty())
        showNoSingleMessage();
    else
        lstMessages_Click();
}
