#include "settings/yourData.h"

#include "platform/legacyText.h"
#include "settings/dataFileDamage.h"
#include "settings/passwordCrypto.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace
{

const QString kNoPassword = QStringLiteral("noPasswordForUser");
const QString kNoSound = QStringLiteral("noSound");
const QString kNoUrgentSound = QStringLiteral("noUrgentSound");
const QString kSaveSent = QStringLiteral("SaveSent");
const QString kNoSave = QStringLiteral("NoSave");

// The words of the keyword lines, by value.
template <class T> struct Word {
    T value;
    QString text;
};
const Word<NotifyStyle> kNotifyStyles[] = {{NotifyStyle::PopUp, QStringLiteral("popUp")},
                                           {NotifyStyle::Min, QStringLiteral("min")},
                                           {NotifyStyle::CountBox, QStringLiteral("countBox")},
                                           {NotifyStyle::Folder, QStringLiteral("folder")}};
const Word<DeleteMode> kDeleteModes[] = {{DeleteMode::TrashFolder, QStringLiteral("TrashFolder")},
                                         {DeleteMode::KillMessage, QStringLiteral("KillMessage")}};
const Word<AutoAddMode> kAutoAddModes[] = {{AutoAddMode::AutoAddUpdate, QStringLiteral("AutoAddUpdate")},
                                           {AutoAddMode::AutoAddLock, QStringLiteral("AutoAddLock")},
                                           {AutoAddMode::NoAdd, QStringLiteral("NoAdd")}};
const Word<ToolbarStyle> kToolbarStyles[] = {
    {ToolbarStyle::PicturesAndText, QStringLiteral("pictures and text")},
    {ToolbarStyle::PicturesOnly, QStringLiteral("pictures only")},
    {ToolbarStyle::TextOnly, QStringLiteral("text only")}};

const Word<bool> kSaveSentWords[] = {{true, kSaveSent}, {false, kNoSave}};

// The value a word stands for (compared exactly); nothing when it is none of them.
template <class T, size_t N> std::optional<T> wordValue(const Word<T> (&words)[N], const QString &text)
{
    for (const Word<T> &word : words)
        if (word.text == text)
            return word.value;
    return std::nullopt;
}
template <class T, size_t N> QString textOf(const Word<T> (&words)[N], T value)
{
    for (const Word<T> &word : words)
        if (word.value == value)
            return word.text;
    return QString();
}
const QString kSafeTag = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

// A value is the whole line without the blanks at its start and its end.
QString withoutBlanks(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && line[start] == u' ')
        ++start;
    while (end > start && line[end - 1] == u' ')
        --end;
    return line.mid(start, end - start);
}

// A whole number of decimal digits, with a sign when signed; nothing when the text is anything
// else or the number needs more than 32 bits.
std::optional<qint32> wholeNumber(QStringView text, bool signedNumber)
{
    bool negative = false;
    if (signedNumber && !text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// A colour line: red + 256 * green + 65536 * blue, or a system colour (the top bit set, its
// index in the low byte, nothing between).
std::optional<qint32> colorNumber(const QString &value)
{
    const std::optional<qint32> number = wholeNumber(value, true);
    if (!number)
        return std::nullopt;
    const bool rgb = *number >= 0 && *number <= 0xFFFFFF;
    const bool system = *number < 0 && (quint32(*number) & 0x7FFFFF00u) == 0;
    if (!rgb && !system)
        return std::nullopt;
    return number;
}

// Line 14: digits for 0 to 999 days; an empty line is 0.
std::optional<qint32> dayCount(const QString &value)
{
    if (value.isEmpty())
        return 0;
    const std::optional<qint32> days = wholeNumber(value, false);
    if (!days || *days > 999)
        return std::nullopt;
    return days;
}

// A text value must not break the file's lines.
QString oneLine(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

bool allHex(QStringView text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

struct SafeForm {
    int iterations = 0;
    QByteArray salt;
    QByteArray exact;
    QByteArray folded;
};

std::optional<SafeForm> parseSafeForm(const QString &line)
{
    const QStringList parts = line.split(u'$');
    if (parts.size() != 5 || parts[0] != kSafeTag)
        return std::nullopt;
    const std::optional<qint32> count = wholeNumber(parts[1], false);
    if (!count || *count < 1 || *count > maxPasswordIterations)
        return std::nullopt;
    if (!allHex(parts[2], 2 * kSaltBytes) || !allHex(parts[3], 2 * kDigestBytes) ||
        !allHex(parts[4], 2 * kDigestBytes))
        return std::nullopt;
    SafeForm form;
    form.iterations = int(*count);
    form.salt = QByteArray::fromHex(parts[2].toLatin1());
    form.exact = QByteArray::fromHex(parts[3].toLatin1());
    form.folded = QByteArray::fromHex(parts[4].toLatin1());
    return form;
}

// PBKDF2-HMAC-SHA-256 over the UTF-8 text; empty when the library fails.
QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    return passwordCrypto::pbkdf2Sha256(password, salt, iterations, kDigestBytes);
}

bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    return a.size() == kDigestBytes && passwordCrypto::sameBytes(a, b);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The settings file

std::array<qint32, 4> firstSetupWindowColors()
{
    return {14201087, legacy::systemColorNumber(legacy::WindowText), 255, 16777215};
}

yourData yourData::firstSetupDefaults(const QString &name, const QString &address, const QString &mainDir,
                                      bool haveWaveDevice)
{
    const QDir dir(mainDir);
    yourData d;
    d.ownName = name;
    d.ownAddress = address;
    if (haveWaveDevice) {
        d.normalSound = {true, dir.filePath(QStringLiteral("Sounds/NewMailF.wav"))};
        d.urgentSound = {true, dir.filePath(QStringLiteral("Sounds/Urgent1.wav"))};
    }
    d.notifyStyle = NotifyStyle::PopUp;
    d.windowColors = firstSetupWindowColors();
    d.deleteMode = DeleteMode::TrashFolder;
    d.autoAddMode = AutoAddMode::AutoAddUpdate;
    d.saveSentSetting = true;
    d.trashDays = 3;
    d.toolbarStyle = ToolbarStyle::PicturesAndText;
    d.linesRead = yourDataLineCount;
    return d;
}

ToolbarStyle toolbarStyleFromWord(const QString &word)
{
    return wordValue(kToolbarStyles, word).value_or(ToolbarStyle::Unset);
}

QString yourDataPath(const QString &mainDir)
{
    return QDir(mainDir).filePath(QStringLiteral("yourdata.dat"));
}

namespace
{

struct LastRead {
    std::mutex mutex;
    QString path;
    legacy::FileStamp stamp;
    std::optional<yourData> data; // the file's values as last read
};
LastRead &yourDataCache()
{
    static LastRead cache;
    return cache;
}

// The file as last read is known by its stamp. A file changed very lately is read again every
// time: a rewrite in place within the granularity of the file system's times could leave its
// stamp the same.
std::optional<legacy::FileStamp> settledStamp(const std::optional<legacy::FileStamp> &stamp)
{
    if (stamp && stamp->changedLately())
        return std::nullopt;
    return stamp;
}

Result<yourData> readYourData(const QString &mainDir);

} // namespace

// The file is read again only when it has changed since it was last read.
Result<yourData> loadYourData(const QString &mainDir)
{
    const QString path = yourDataPath(mainDir);
    const std::optional<legacy::FileStamp> stamp = legacy::fileStamp(path);
    const std::optional<legacy::FileStamp> before = settledStamp(stamp);
    LastRead &cache = yourDataCache();
    if (before) {
        const std::lock_guard lock(cache.mutex);
        if (cache.path == path && cache.stamp == *before && cache.data)
            return *cache.data;
    }
    Result<yourData> data = readYourData(mainDir);
    // Kept only when the file did not change while it was read.
    const std::optional<legacy::FileStamp> after = settledStamp(legacy::fileStamp(path));
    {
        const std::lock_guard lock(cache.mutex);
        if (before && after && *before == *after && data) {
            cache.path = path;
            cache.stamp = *before;
            cache.data = *data;
        } else if (cache.path == path) {
            cache.path.clear();
        }
    }
    // Damage is told once for each state of the file, however often that state is read.
    if (data && !data->damagedLines.isEmpty())
        dataFileDamage::tell(path, stamp, yourDataDamagedNotice(*data));
    return data;
}

void setYourDataDamageReport(std::function<void(const QString &notice)> report)
{
    dataFileDamage::setReport(std::move(report));
}

QString yourDataDamagedNotice(const yourData &data)
{
    QString notice = QStringLiteral("The settings file yourdata.dat is damaged.");
    const bool passwordDamaged = data.damagedLines.contains(6);
    if (data.damagedLines.size() > (passwordDamaged ? 1 : 0))
        notice += QStringLiteral(" The settings that could not be read are used at their default values "
                                 "until the settings are saved again.");
    if (passwordDamaged)
        notice += QStringLiteral(" Its password cannot be read, so no password is accepted.");
    return notice;
}

namespace
{

Result<yourData> readYourData(const QString &mainDir)
{
    const Result<QStringList> read = legacy::readLines(yourDataPath(mainDir));
    if (!read)
        return Failure(read.error());
    const QStringList &lines = *read;
    auto present = [&](int line) { return line <= lines.size(); };
    auto at = [&](int line) { return present(line) ? withoutBlanks(lines[line - 1]) : QString(); };
    auto sound = [&](int line, const QString &none) {
        const QString value = at(line);
        return value == none ? SoundSetting{} : SoundSetting{true, value};
    };
    yourData d;
    // A typed line's value; the fallback when the line is missing or holds no value of its
    // setting, which makes the line damaged.
    auto typed = [&]<class T>(int line, std::optional<T> value, T fallback) {
        if (present(line) && value)
            return *value;
        d.damagedLines.append(line);
        return fallback;
    };
    for (int line = 1; line <= 4; ++line) {
        if (!present(line))
            d.damagedLines.append(line);
    }
    d.ownName = at(1);
    d.ownAddress = at(2);
    d.normalSound = sound(3, kNoSound);
    d.urgentSound = sound(4, kNoUrgentSound);
    // A keyword line that holds none of its words is read as the readers have always taken it.
    d.notifyStyle = typed(5, wordValue(kNotifyStyles, at(5)), NotifyStyle::PopUp);
    if (!present(6)) {
        // A file that ends before its password line has lost the password, not set an empty
        // one: it is damaged, and no password passes.
        d.passwordCode = missingPasswordLine;
        d.damagedLines.append(6);
    } else if (at(6) != kNoPassword) {
        d.passwordCode = at(6);
        if (!(isSafePasswordForm(*d.passwordCode) || isDigitPasswordForm(*d.passwordCode)))
            d.damagedLines.append(6);
    }
    // A colour that cannot be read is its first set-up colour, never black on black.
    const yourData firstSetup = yourData::firstSetupDefaults(QString(), QString(), mainDir, false);
    for (int i = 0; i < 4; ++i)
        d.windowColors[i] = typed(7 + i, colorNumber(at(7 + i)), firstSetup.windowColors[i]);
    d.deleteMode = typed(11, wordValue(kDeleteModes, at(11)), DeleteMode::KillMessage);
    d.autoAddMode = typed(12, wordValue(kAutoAddModes, at(12)), AutoAddMode::Unset);
    d.saveSentSetting = typed(13, wordValue(kSaveSentWords, at(13)), false);
    // Days that cannot be read erase nothing from Trash.
    d.trashDays = typed(14, dayCount(at(14)), 0);
    d.toolbarStyle = typed(15, wordValue(kToolbarStyles, at(15)), ToolbarStyle::Unset);
    d.linesRead = int(qMin<qsizetype>(lines.size(), std::numeric_limits<int>::max()));
    return d;
}

} // namespace

QStringList yourDataLines(const yourData &data)
{
    auto sound = [](const SoundSetting &s, const QString &none) { return s.play ? oneLine(s.file) : none; };
    QStringList lines;
    lines << oneLine(data.ownName) << oneLine(data.ownAddress) << sound(data.normalSound, kNoSound)
          << sound(data.urgentSound, kNoUrgentSound) << textOf(kNotifyStyles, data.notifyStyle)
          << (data.passwordCode ? oneLine(*data.passwordCode) : kNoPassword);
    for (qint32 color : data.windowColors)
        lines << legacy::printedNumber(color);
    lines << textOf(kDeleteModes, data.deleteMode) << textOf(kAutoAddModes, data.autoAddMode)
          << textOf(kSaveSentWords, data.saveSentSetting) << QString::number(data.trashDays)
          << textOf(kToolbarStyles, data.toolbarStyle);
    return lines;
}

Result<void> saveYourData(const QString &mainDir, const yourData &data)
{
    if (data.passwordCode && data.passwordCode->isEmpty())
        return Failure(QStringLiteral("The password has no stored form."));
    {
        LastRead &cache = yourDataCache();
        const std::lock_guard lock(cache.mutex);
        cache.path.clear();
    }
    return legacy::writeLinesAtomic(yourDataPath(mainDir), yourDataLines(data));
}

// ---------------------------------------------------------------------------------------
// The password code

QString passwordLowerCase(const QString &text)
{
    QList<uint> points = text.toUcs4();
    for (uint &p : points)
        p = QChar::toLower(char32_t(p));
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

QString makePasswordCode(const QString &password)
{
    return makePasswordCodeWith(password, passwordIterations);
}

QString makePasswordCodeWith(const QString &password, int iterations, const SaltSource &source)
{
    if (iterations < 1 || iterations > maxPasswordIterations)
        return QString();
    QByteArray salt(kSaltBytes, '\0');
    auto *saltBytes = reinterpret_cast<unsigned char *>(salt.data());
    const bool haveSalt =
        source ? source(saltBytes, kSaltBytes) : passwordCrypto::randomBytes(saltBytes, kSaltBytes);
    if (!haveSalt)
        return QString();
    const QByteArray exact = pbkdf2(password, salt, iterations);
    const QByteArray folded = pbkdf2(passwordLowerCase(password), salt, iterations);
    if (exact.isEmpty() || folded.isEmpty())
        return QString();
    return kSafeTag + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toHex()) + u'$' +
           QString::fromLatin1(exact.toHex()) + u'$' + QString::fromLatin1(folded.toHex());
}

bool isSafePasswordForm(const QString &line6)
{
    return parseSafeForm(line6).has_value();
}

bool isDigitPasswordForm(const QString &line6)
{
    return !decodePassword(line6).isNull();
}

QString decodePassword(const QString &digits)
{
    if (digits.size() % 3 != 0)
        return QString();
    QByteArray codes;
    codes.reserve(digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); i += 3) {
        int code = 0;
        for (qsizetype j = i; j < i + 3; ++j) {
            const QChar c = digits[j];
            if (c < u'0' || c > u'9')
                return QString();
            code = code * 10 + (c.unicode() - u'0');
        }
        if (code > 255)
            return QString();
        codes.append(char(code));
    }
    QString password = legacy::fromCp1252(codes);
    if (password.isNull())
        password = QStringLiteral(""); // the empty line is the empty password, not "no password"
    return password;
}

bool checkPassword(const QString &line6, const QString &typed, PasswordMode mode)
{
    if (const auto safe = parseSafeForm(line6)) {
        const bool exact = mode == PasswordMode::exactCase;
        const QByteArray digest =
            pbkdf2(exact ? typed : passwordLowerCase(typed), safe->salt, safe->iterations);
        return sameDigest(digest, exact ? safe->exact : safe->folded);
    }
    const QString password = decodePassword(line6);
    if (password.isNull())
        return false; // a damaged line matches nothing
    if (mode == PasswordMode::exactCase)
        return typed == password;
    return passwordLowerCase(typed) == passwordLowerCase(password);
}
