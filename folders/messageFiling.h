#pragma once
// The message manager's file work: copying, filing (moving) and deleting stored messages,
// emptying Trash, making and removing the user's own folders, and where the list's selection
// goes after such a command. Widget-free: the window picks the rows and reports the outcome.
//
// Nothing here ever replaces a stored message by another, except a copy onto a file of the
// same name (written completely beside it first, then renamed over it in one step). Folders
// and files are only ever touched directly inside OldMessages/ and its folders; links are
// never followed.
#include "platform/result.h"
#include "store/messageFile.h"

#include <QString>
#include <optional>

namespace messageFiling
{

// ---- Selection ----

// The row a command selects again after it refilled the list: the focus row when exactly
// one row is selected, else the top row of a block of selected rows that ends at the focus
// row (focus - selected + 1). May lie below 0 or past the last row.
int returnRow(int currentIndex, int selectedCount);
// The row selected in the refilled list: the return row, the last row when it lies past the
// end, the first when it lies below 0; none for an empty list.
std::optional<int> rowToSelect(int returnRow, int rowCount);

// ---- Files ----

// Done, or why not: Taken when a move found something at its target and left the message where
// it was; Failed when the message is as it was, error() saying why.
using messageFile::FileFailure;
using FilingResult = Result<void, FileFailure>;

// Copies a stored message (a regular file) to target, which it replaces when it exists; the
// copy keeps the modification time. A copy that fails leaves the target as it was.
FilingResult copyMessage(const QString &source, const QString &target);
// Moves a stored message to target, keeping its name, contents and modification time; never
// replaces: Taken when target exists.
FilingResult moveMessage(const QString &source, const QString &target);
// Erases a stored message.
FilingResult eraseMessage(const QString &path);
// Deletes a message into Trash: moved to trashTarget when toTrash and nothing stands there
// yet; erased otherwise (a same-named Trash file stays as it is).
FilingResult deleteMessage(const QString &source, const QString &trashTarget, bool toTrash);
// Erases every regular file whose name ends in ".mes" directly inside the folder; others stay.
// The first failure, and how many failed, in the result.
FilingResult emptyTrash(const QString &trashFolder);

// ---- User folders ----

// Why a name cannot become a new user folder under mainDir/OldMessages, in words for the user;
// "" when it can. Refused: "", "." and "..", a "/", "\" or control character, a name of blanks
// only, one that ends in a blank or a dot, the names of the built-in folders in any letter
// case, and a name that already stands there.
QString folderNameRefusal(const QString &mainDir, const QString &name);
// Makes mainDir/OldMessages/name after the checks above.
FilingResult makeFolder(const QString &mainDir, const QString &name);
// Removes the user folder mainDir/OldMessages/name: erases the regular files directly inside
// it (nothing goes to Trash), then the folder itself. Acts only on a real folder directly
// inside OldMessages that is neither Sent nor Trash; a folder that still holds anything else
// afterwards stays, with the reason in the result (also when the folder no longer exists).
FilingResult removeFolder(const QString &mainDir, const QString &name);

} // namespace messageFiling
