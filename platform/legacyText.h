#pragma once
// Text, numbers and colours the way the program's data files and the wire hold them:
// Windows-1252 single bytes, CR LF lines, printed numbers (" 1 ", "-2 "), legacy colour
// numbers and twips.
#include "platform/result.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <time.h>

class QTextDocument;

namespace legacy
{

// Windows-1252. Every byte maps to one character and back (the five bytes the code
// page leaves undefined map to U+0081, U+008D, U+008F, U+0090, U+009D); a character
// outside the code page becomes "?".
QString fromCp1252(const QByteArray &bytes);
QByteArray toCp1252(const QString &text);

// Lines: a line ends at CR (an LF right after it is swallowed); a lone LF stays inside the
// line; a last line without a line end still counts; an empty text has no lines.
QStringList splitLines(const QString &text);
// The most a data file of the program (settings, address book, positions) may hold; a longer
// one is damaged.
constexpr qint64 dataFileLimit = 1024 * 1024;
// Opens a file for reading when it is a regular file (a link to one counts); anything else (a
// folder, a device, a pipe) is refused at once, without waiting for it. Resource paths (":/...")
// open as they are. The failure says why.
Result<void> openRegularFile(QFile &file, const QString &path);
// Reads a whole file as it is stored; fails (naming the path) when it cannot be opened or
// read, is no regular file or holds more than maxBytes. Never more than maxBytes and one byte
// are read.
Result<QByteArray> readBytes(const QString &path, qint64 maxBytes = dataFileLimit);
// Reads a whole data file as Windows-1252 lines; fails as readBytes does.
Result<QStringList> readLines(const QString &path, qint64 maxBytes = dataFileLimit);
// Each line followed by CR LF.
QString joinCrLf(const QStringList &lines);
// The one rule for a message text as it is stored and sent: every line break becomes CR LF.
// Breaks are what a text box makes a break of (CR LF, LF, CR, the Unicode paragraph and line
// separators and the frame marks), so a text taken from a box and the same text before it
// went into the box give the same bytes.
QString crLfBreaks(const QString &text);
// The text of a text box's document as the old text boxes gave it: every character kept
// (non-breaking blanks too, which the plain-text view would turn into blanks), each break as
// CR LF (crLfBreaks of its raw text).
QString plainTextCrLf(const QTextDocument *document);
// Writes the whole file under a temporary name in its folder, flushes it to disk and renames it
// into place: either the new content is complete or the old file is left as it was. A link at
// the path is replaced, never followed. Fails (and leaves the old file) on any failure, saying
// why.
Result<void> writeFileAtomic(const QString &path, const QByteArray &bytes);
Result<void> writeLinesAtomic(const QString &path, const QStringList &lines);
// Writes the bytes completely to a new file in the folder and flushes it to disk; returns its
// path. Its name is nameFor of a random token of 16 hexadecimal digits (another token while the
// name is taken, up to 100 tries); a link is never followed. The file gets the usual
// permissions, or exactly exactMode when given. On failure no file is left and the failure
// says why (without naming the folder).
Result<QString> writeTemporaryFile(const QString &folder, const QByteArray &bytes,
                                   const std::function<QString(const QString &token)> &nameFor,
                                   std::optional<unsigned> exactMode = std::nullopt);
// The same for a writer that makes many files durable together: the data is only written, and
// the file stays open in *openFd for the caller, who syncs its data (fdatasync) and closes it. On failure no
// file is left and *openFd is -1.
Result<QString> writeTemporaryFile(const QString &folder, const QByteArray &bytes,
                                   const std::function<QString(const QString &token)> &nameFor, int *openFd);
// Writes the bytes completely to a new file in the folder that has no name yet (O_TMPFILE) and
// returns it open, for the caller to sync and then name with linkUnnamedFile (a file never named
// is gone once closed, also when the program stops). Nothing (std::nullopt) when the folder's file
// system, or the system, cannot name such a file later: the caller then writes under a temporary
// name instead. A failure says why (without naming the folder).
std::optional<Result<int>> writeUnnamedFile(const QString &folder, const QByteArray &bytes);
// Names a file written by writeUnnamedFile as path: 0, EEXIST when path is taken (nothing is
// replaced), or another error number. When the file system cannot name such a file, files without
// names are not used any more (writeUnnamedFile gives nothing).
int linkUnnamedFile(int fd, const QString &path);
// Whether writeUnnamedFile may be used (tests turn it off to take the temporary names' way).
void setUnnamedFilesAllowed(bool allowed);
// Every sync of the program's files goes through one function: the data of a file
// (fdatasync) or the names in a folder (fsync). Tests install one that fails, as a failing disk
// makes a sync fail; it may be called from several threads at once.
enum class SyncKind { Data, Folder };
using SyncFunction = int (*)(int fd, SyncKind kind); // 0, or the error number
// Installs the sync function (nullptr: the system's again).
void setSyncFunction(SyncFunction sync);
// Waits until the file's data (or the folder's names) are on the disk: 0, or the error number.
int syncFile(int fd, SyncKind kind);
// Starts the written data of the file on its way to the disk without waiting for it.
void startWriteOut(int fd);
// Makes the names in the folder (a rename, a new file) durable. Fails, saying why, when the
// folder cannot be opened or synced: the names in it may then not be on the disk.
Result<void> syncFolder(const QString &folder);

// The system's text for an error number (errno).
QString systemError(int number);
// True when anything stands at the path: a file, a folder or a link (also one that leads
// nowhere).
bool entryExists(const QString &path);

// What stat() tells of a regular file that any write, rename or change of its status changes:
// a reader that keeps what it read can tell by it whether the file is still the one it read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
    // Written or changed so lately (by the system's clock) that a rewrite in place now could
    // leave every part of the stamp as it was. How late that is depends on how finely the file
    // system keeps times: times with fractions of a second come from one that keeps them to a
    // hundredth of a second or finer (0.1 s is taken); times in whole seconds, from one that may
    // count them by two (2 s).
    bool changedLately() const;
};
// The stamp of the regular file at the path (nothing for anything else, or nothing there).
std::optional<FileStamp> fileStamp(const QString &path);

// A number as the old run time printed it: a value that is not negative gets a blank on
// both sides (" 1 ", " 700 "), a negative one a minus and a trailing blank ("-2147483640 ").
QString printedNumber(qint64 value);
// The number a text starts with (blanks first, optional sign, digits); 0 when there is
// none. Values beyond the 32-bit range are clamped.
qint32 leadingNumber(const QString &text);
// True when the trimmed text is exactly "1" (how every flag is read).
bool flagSet(const QString &text);

// Legacy colour numbers: red + 256*green + 65536*blue; a negative number is a system
// colour whose low byte is the system colour index (-2147483640 = window text).
QColor colorFromLegacy(qint32 value);
qint32 legacyFromColor(const QColor &color);
// The system colour indexes the program uses.
enum SystemColor {
    ScrollBars = 0,
    Desktop = 1,
    ActiveCaption = 2,
    InactiveCaption = 3,
    Menu = 4,
    WindowBackground = 5,
    WindowFrame = 6,
    MenuText = 7,
    WindowText = 8,
    CaptionText = 9,
    ButtonFace = 15,
    ButtonShadow = 16,
    GrayText = 17,
    ButtonText = 18,
};
qint32 systemColorNumber(SystemColor index); // 0x80000000 | index
QColor systemColor(SystemColor index);

// Twips: 15 twips to a pixel.
constexpr int TwipsPerPixel = 15;
constexpr int twipsToPixels(int twips)
{
    return twips / TwipsPerPixel;
}
constexpr int pixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}
// Size of the primary screen in twips.
int screenWidthTwips();
int screenHeightTwips();

} // namespace legacy
