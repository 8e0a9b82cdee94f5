// The message manager's Print command: the selected messages of the folder shown, one printed
// page each, after one printer dialog, all in one print job.
#include "folders/frmOpenFile.h"

#include "compose/frmPrint.h"
#include "store/messageFile.h"
#include "store/queueStore.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>

void frmOpenFile::mnuPrint_Click()
{
    QPointer<frmOpenFile> self(this);
    // One dialog, whatever the number of lines; Cancel ends the command without a word.
    if (!frmPrint::choosePrinter(this) || !self)
        return;
    const QString folder = cboType->currentText();
    const bool unsent = folder == messageList::unsentEntry;
    QList<queueFile::queueEntry> queued;
    if (unsent) {
        const auto queue = unsentQueue().read();
        if (!queue)
            return;
        queued = queue->entries;
    }
    // The lines to print, before anything prints.
    const std::vector<messageList::Row> rows = m_listed.take().rows;

    // One document for them all: a PDF file holds every page.
    PrintJob job;
    for (const messageList::Row &r : rows) {
        listedMessage::PrintedMessage message;
        if (unsent) {
            // A message that has left the queue since the list was made prints nothing.
            const std::optional<int> entry = listedMessage::queueEntryOf(queued, r);
            if (!entry)
                continue;
            const queueFile::queueEntry &e = queued[*entry];
            // The names in full, as the list found them before it cut them to its column.
            message = listedMessage::printedFromEntry(e, messageList::namesFor(e.recipients(), employees));
        } else {
            const QString path = listedMessage::storedPath(programDir(), folder, r);
            // A message that was moved or deleted since the list was made prints nothing.
            if (!QFileInfo::exists(path))
                continue;
            // A message that cannot be read ends the command; what printed before it stays.
            const Result<Message> file = messageFile::readMessageFile(path);
            if (!file)
                break;
            message = listedMessage::printedFromFile(*file);
        }
        // A failing printer has been reported, and the job is discarded.
        if (!PrintMessage(message, job))
            return;
        if (!self)
            break;
    }
    job.finish();
}

bool frmOpenFile::PrintMessage(const listedMessage::PrintedMessage &printed, PrintJob &job)
{
    const QString folder = cboType->currentText();
    const bool fromHere = folder == messageList::sentEntry || folder == messageList::unsentEntry;
    const QString &names = printed.message.fromName;
    // A new print form: nothing of an earlier message stays on it.
    frmPrint *form = frmPrint::instance();
    form->fillFrom(printed.message);
    form->dateTime = printed.dateTime;
    form->from = fromHere ? ownName : names;
    form->toName = fromHere ? names : ownName;
    return form->PrintMessage(job);
}
