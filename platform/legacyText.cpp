/*
 * Implements the legacy text, file and colour helpers declared in the header. Reading runs
 * openRegularFile, then the bounded readBytes, then fromCp1252 and splitLines. Writing goes
 * through writeTemporary (new, exclusive name, then data sync) and, for writeFileAtomic, a rename
 * over the target. Every sync passes through one atomic function pointer that tests may replace.
 * The unnamed-file path (O_TMPFILE, then linkat through /proc) shares a flag with linkUnnamedFile,
 * which turns that path off after a naming error that the file system gives.
 */
#include "platform/legacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextDocument>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace legacy
{

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

namespace
{
// Windows-1252 bytes 0x80..0x9F. Undefined bytes keep their C1 control character so that
// every byte round-trips.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

// The loops below work on plain pointers: they run over whole messages of a mebibyte.
QString fromCp1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const unsigned b = src[i];
        // The unsigned subtraction wraps for bytes below 0x80, so only 0x80..0x9F pass the test
        // and use the table. For example, 0x41 gives a huge difference and is kept as U+0041; 0xE9
        // is also kept as U+00E9.
        dst[i] = b - 0x80u < 0x20u ? kHigh[b - 0x80u] : char16_t(b);
    }
    return out;
}

QByteArray toCp1252(const QString &text)
{
    // One byte per UTF-16 unit, so a character outside the Basic Multilingual Plane (two units)
    // gives two bytes.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    const auto *src = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = src[i];
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            dst[i] = static_cast<char>(u);
            continue;
        }
        // Characters in 0x80..0x9F and above 0xFF are looked up in the table by a linear search;
        // the output byte is 0x80 plus the table position.
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == u) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        dst[i] = mapped;
    }
    return out;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const auto *data = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == u'\r') {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break, so "a\r\nb" gives ["a", "b"]; "a\n\rb" gives ["a\nb"]?
            // No: it gives ["a\n", "b"], because the LF stays in the line.
            if (i + 1 < n && data[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A text ending in CR adds no empty last line: "a\r" gives ["a"], "\r" gives [""], and ""
    // gives no lines.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

Result<void> openRegularFile(QFile &file, const QString &path)
{
    // Qt resource paths have no file descriptor, so they are opened through QFile and are not
    // checked for type.
    if (path.startsWith(u':')) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure(QStringLiteral("%1 cannot be read").arg(path));
        return {};
    }
    // Opening without waiting: a pipe nobody writes would otherwise hold the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure(QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno)));
    struct stat st;
    // fstat checks the opened descriptor itself, so the file cannot be swapped between the check
    // and the read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure(QStringLiteral("%1 is not a regular file").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns the descriptor once it is open; only a failed open
    // leaves it to be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure(QStringLiteral("%1 cannot be read").arg(path));
    }
    return {};
}

Result<QByteArray> readBytes(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (Result<void> opened = openRegularFile(file, path); !opened)
        return Failure(opened.error());
    // Never more than the limit and one byte is read, however large the file is or grows. The
    // buffer starts at the file's present size (and one byte), not at the limit, and grows only
    // while the file does.
    QByteArray bytes;
    // For example, with maxBytes 1048576 and a 100-byte file, room is 101 and the read gets 100.
    // Room then becomes min(4096, 1048477), and that read gets 0, which ends the loop. A 2 MiB
    // file fills all 1048577 bytes and fails as larger than the limit.
    qint64 room = qBound<qint64>(0, file.size(), maxBytes) + 1;
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + qsizetype(room));
        const qint64 got = file.read(bytes.data() + had, room);
        // The buffer is cut back to what was really read (to had on an error), so no uninitialised
        // bytes remain.
        bytes.resize(had + qsizetype(qMax<qint64>(got, 0)));
        if (got < 0)
            return Failure(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        if (got == 0 || bytes.size() > maxBytes)
            break;
        // The buffer roughly doubles, starting at 4096, but never past maxBytes + 1 bytes in all.
        // One byte over the limit is enough to tell that the file is too long.
        room = qMin<qint64>(qMax<qint64>(bytes.size(), 4096), maxBytes + 1 - bytes.size());
    }
    if (bytes.size() > maxBytes)
        return Failure(QStringLiteral("%1 is damaged: it is larger than %2 bytes").arg(path).arg(maxBytes));
    return bytes;
}

Result<QStringList> readLines(const QString &path, qint64 maxBytes)
{
    const Result<QByteArray> bytes = readBytes(path, maxBytes);
    if (!bytes)
        return Failure(bytes.error());
    return splitLines(fromCp1252(*bytes));
}

QString joinCrLf(const QStringList &lines)
{
    // Every line, the last too, gets CR LF; an empty list gives an empty text.
    QString out;
    for (const QString &line : lines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString crLfBreaks(const QString &text)
{
    QString out;
    // The reserve leaves room for one LF in 16 to grow into CR LF.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\r':
            // A CR then an LF makes one break, but an LF then a CR makes two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
            break;
        case u'\n':
        case 0x2029: // paragraph separator
        case 0x2028: // line separator
        case 0xfdd0: // the start of a frame
        case 0xfdd1: // the end of a frame
            out += QStringLiteral("\r\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString plainTextCrLf(const QTextDocument *document)
{
    // toRawText keeps non-breaking blanks and the Unicode separators, which crLfBreaks then turns
    // into CR LF.
    return crLfBreaks(document->toRawText());
}

namespace
{

// Writes every byte to the file: 0, or the error number of the write that failed.
int writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // An interrupted write is retried; a write of 0 bytes is reported as EIO so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += n;
    }
    return 0;
}

// writeTemporaryFile: with openFd, the data is only started on its way to the disk and the file
// stays open for the caller's sync.
Result<QString> writeTemporary(const QString &folder, const QByteArray &bytes,
                               const std::function<QString(const QString &token)> &nameFor,
                               std::optional<unsigned> exactMode, int *openFd)
{
    const QDir dir(folder);
    // 0666 is narrowed by the umask at open. An exact mode is set again with fchmod after the
    // open, since the umask would narrow it too.
    const mode_t mode = exactMode ? mode_t(*exactMode) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The token is the 64-bit random number as 16 zero-padded hexadecimal digits.
        const QString path = dir.filePath(nameFor(
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
        const QByteArray temporary = QFile::encodeName(path);
        // O_EXCL with O_NOFOLLOW fails on any existing entry, a link included, so no existing file
        // is written through. EEXIST just means another token is tried.
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Failure(systemError(errno));
        }
        if (exactMode)
            ::fchmod(fd, mode);
        const int writeErrno = writeWhole(fd, bytes);
        // With openFd the data is not synced here. If the write failed, the branch below closes
        // the file and unlinks it, and *openFd keeps the -1 set by the caller's overload.
        if (openFd && writeErrno == 0) {
            *openFd = fd;
            return path;
        }
        const int syncErrno = writeErrno == 0 ? syncFile(fd, SyncKind::Data) : 0;
        const bool synced = writeErrno == 0 && syncErrno == 0;
        ::close(fd);
        if (!synced) {
            ::unlink(temporary.constData());
            return Failure(systemError(writeErrno ? writeErrno : syncErrno));
        }
        return path;
    }
    return Failure(QStringLiteral("no free temporary name"));
}

} // namespace

bool FileStamp::changedLately() const
{
    constexpr qint64 second = 1'000'000'000;
    const auto nanoseconds = [](const timespec &t) { return qint64(t.tv_sec) * second + t.tv_nsec; };
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: a stamp at 10.000000000 s for both times, seen at 11.5 s, uses the 2 s window and
    // is late. A clock set back makes the difference negative, which also counts as late.
    const qint64 window = modified.tv_nsec != 0 || changed.tv_nsec != 0 ? second / 10 : 2 * second;
    return nanoseconds(now) - nanoseconds(modified) < window ||
           nanoseconds(now) - nanoseconds(changed) < window;
}

std::optional<FileStamp> fileStamp(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a regular file gives the stamp of that file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

namespace
{

int systemSync(int fd, SyncKind kind)
{
    const int result = kind == SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd);
    return result == 0 ? 0 : errno;
}

// Atomic, so a test may install a function while other threads sync.
std::atomic<SyncFunction> installedSync = systemSync;

} // namespace

void setSyncFunction(SyncFunction sync)
{
    installedSync = sync ? sync : systemSync;
}

void startWriteOut(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int syncFile(int fd, SyncKind kind)
{
    // The pointer is loaded once per call, so a call runs with one function even while another is
    // installed.
    return installedSync.load()(fd, kind);
}

Result<void> syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failure(systemError(errno));
    const int error = syncFile(fd, SyncKind::Folder);
    ::close(fd);
    if (error != 0)
        return Failure(systemError(error));
    return {};
}

Result<QString> writeTemporaryFile(const QString &folder, const QByteArray &bytes,
                                   const std::function<QString(const QString &token)> &nameFor,
                                   std::optional<unsigned> exactMode)
{
    return writeTemporary(folder, bytes, nameFor, exactMode, nullptr);
}

Result<QString> writeTemporaryFile(const QString &folder, const QByteArray &bytes,
                                   const std::function<QString(const QString &token)> &nameFor, int *openFd)
{
    *openFd = -1;
    return writeTemporary(folder, bytes, nameFor, std::nullopt, openFd);
}

namespace
{
std::atomic_bool unnamedFilesAllowed{true};

// A file without a name is named through its entry in /proc (linkat with AT_EMPTY_PATH needs a
// privilege the user does not have).
QByteArray procPathOf(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}
} // namespace

void setUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

std::optional<Result<int>> writeUnnamedFile(const QString &folder, const QByteArray &bytes)
{
#ifdef O_TMPFILE
    // Checked once per process. Without /proc/self/fd, linkUnnamedFile could not name the file, so
    // the temporary names are used from the start.
    static const bool procHasDescriptors = ::access("/proc/self/fd", X_OK) == 0;
    if (!unnamedFilesAllowed || !procHasDescriptors)
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // File systems (and systems) that have no files without names.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
            return std::nullopt;
        return Result<int>(Failure(systemError(errno)));
    }
    if (const int why = writeWhole(fd, bytes); why != 0) {
        ::close(fd);
        return Result<int>(Failure(systemError(why)));
    }
    return Result<int>(fd);
#else
    Q_UNUSED(folder);
    Q_UNUSED(bytes);
    return std::nullopt;
#endif
}

int linkUnnamedFile(int fd, const QString &path)
{
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file, not link the entry
    // itself. An existing path fails with EEXIST and is not replaced.
    if (::linkat(AT_FDCWD, procPathOf(fd).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    // A file system that makes such files but cannot name them (or not there): this file fails,
    // and the program's later files take the temporary names' way, so that its writer's next try
    // is stored.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EINVAL)
        unnamedFilesAllowed = false;
    return error;
}

Result<void> writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    auto fail = [&](const QString &why) {
        return Failure(QStringLiteral("%1 could not be written: %2").arg(path, why));
    };
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    // A file that is replaced keeps its permissions; a new one gets the usual ones.
    struct stat st;
    // lstat keeps the mode only when the path itself is a regular file. A link or a folder there
    // gets the usual permissions.
    const bool keepMode = ::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode);
    const Result<QString> temporary = writeTemporaryFile(
        info.path(), bytes,
        [&info](const QString &token) { return QStringLiteral(".%1.%2.tmp").arg(info.fileName(), token); },
        keepMode ? std::optional<unsigned>(st.st_mode & 07777) : std::nullopt);
    if (!temporary)
        return fail(temporary.error());
    // The rename replaces whatever stands at the path (a link included) and never follows it.
    const QByteArray written = QFile::encodeName(*temporary);
    if (::rename(written.constData(), target.constData()) != 0) {
        // errno is saved before unlink, which may change it.
        const int why = errno;
        ::unlink(written.constData());
        return fail(systemError(why));
    }
    return {};
}

Result<void> writeLinesAtomic(const QString &path, const QStringList &lines)
{
    // Every line, the last included, ends in CR LF in the stored bytes.
    return writeFileAtomic(path, toCp1252(joinCrLf(lines)));
}

bool entryExists(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a link that leads nowhere still counts as an entry.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString printedNumber(qint64 value)
{
    // For example, -5 gives "-5 " and 7 gives " 7 ".
    if (value < 0)
        return QString::number(value) + u' ';
    return u' ' + QString::number(value) + u' ';
}

qint32 leadingNumber(const QString &text)
{
    qsizetype i = 0;
    // Only blanks and tabs are skipped, and only ASCII digits count; a sign with no digits gives
    // 0.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        any = true;
        // Digits past 2^33 are read but no longer added, so the 64-bit value cannot overflow and
        // stays out of 32-bit range. For example, "-99999999999" stops at 9999999999 and clamps to
        // the 32-bit minimum.
        if (value <= qint64(1) << 33)
            value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

bool flagSet(const QString &text)
{
    // " 1 " is set; "01", "1.0" and "" are not.
    return text.trimmed() == QStringLiteral("1");
}

qint32 systemColorNumber(SystemColor index)
{
    // Setting the top bit makes the number negative; for example, ButtonFace (15) gives
    // 0x8000000F.
    return static_cast<qint32>(0x80000000u | static_cast<quint32>(index));
}

QColor systemColor(SystemColor index)
{
    const bool havePalette = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // Without a QGuiApplication (or with none at all) a default palette is used, so the call works
    // in a program without a GUI.
    const QPalette pal = havePalette ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case ScrollBars:
        return pal.color(QPalette::Button);
    case Desktop:
        return QColor(0, 128, 128);
    case ActiveCaption:
        return pal.color(QPalette::Highlight);
    case InactiveCaption:
        return pal.color(QPalette::Inactive, QPalette::Highlight);
    case Menu:
        return pal.color(QPalette::Window);
    case WindowBackground:
        return pal.color(QPalette::Base);
    case WindowFrame:
        return pal.color(QPalette::Shadow);
    case MenuText:
        return pal.color(QPalette::WindowText);
    case WindowText:
        return pal.color(QPalette::Text);
    case CaptionText:
        return pal.color(QPalette::HighlightedText);
    case ButtonFace:
        return pal.color(QPalette::Button);
    case ButtonShadow:
        return pal.color(QPalette::Dark);
    case GrayText:
        return pal.color(QPalette::Disabled, QPalette::Text);
    case ButtonText:
        return pal.color(QPalette::ButtonText);
    }
    // Reached by an index outside the enum, as colorFromLegacy can pass any low byte.
    return pal.color(QPalette::Text);
}

QColor colorFromLegacy(qint32 value)
{
    if (value < 0)
        return systemColor(static_cast<SystemColor>(value & 0xFF));
    // The low byte is red, the next green, the third blue; the top byte is ignored. For example,
    // 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

qint32 legacyFromColor(const QColor &color)
{
    // Alpha is dropped, so the result is 0..0xFFFFFF and never reads back as a system colour.
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

static QSize screenPixels()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return screen->size();
    }
    // Used without a QGuiApplication or without a primary screen.
    return QSize(800, 600);
}

int screenWidthTwips()
{
    // For example, a 1920-pixel-wide screen gives 28800 twips.
    return pixelsToTwips(screenPixels().width());
}
int screenHeightTwips()
{
    return pixelsToTwips(screenPixels().height());
}

} // namespace legacy
