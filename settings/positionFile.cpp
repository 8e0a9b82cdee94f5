/*
 * Reads and writes the six numbers of position.dat: the top and left of the counter window, then
 * the height, width, top and left of the manager window. Each line is parsed as a number within a
 * fixed range, and defaults worked out from the screen size stand in when the file is missing or
 * unreadable. A file that exists but does not parse is reported through dataFileDamage. A save
 * changes only one window's lines. saveOn runs a save on a DiskThread and passes any error text to
 * a callback once it is done.
 */
#include "settings/positionFile.h"

#include "platform/diskThread.h"
#include "platform/legacyText.h"
#include "settings/dataFileDamage.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>

namespace positionFile
{

namespace
{

constexpr int lineCount = 6;

// Far beyond any screen (about 690,000 pixels): a larger number is no place of a window.
constexpr double farthestTwips = 10000000;

std::optional<double> numberOfLine(const QString &line)
{
    bool ok = false;
    const double value = line.trimmed().toDouble(&ok);
    // Text, infinities, NaN and values beyond farthestTwips all count as damage.
    if (!ok || !std::isfinite(value) || std::abs(value) > farthestTwips)
        return std::nullopt;
    return value;
}

QStringList printedLines(const PositionData &p)
{
    return {printedValue(p.counterTop),   printedValue(p.counterLeft), printedValue(p.managerHeight),
            printedValue(p.managerWidth), printedValue(p.managerTop),  printedValue(p.managerLeft)};
}

// The file's six lines as they stand, when they can be read as six numbers.
std::optional<QStringList> readableLines(const QString &mainDir)
{
    const Result<QStringList> lines = legacy::readLines(path(mainDir));
    if (!lines || !parse(*lines))
        return std::nullopt;
    // The stored text of the six lines is kept, and any lines after them are dropped, so a save
    // rewrites only its own lines.
    return lines->mid(0, lineCount);
}

} // namespace

QString path(const QString &mainDir)
{
    return QDir(mainDir).filePath(fileName);
}

PositionData defaults(int screenWidthTwips, int screenHeightTwips)
{
    // Lines 2, 5 and 6 are single-precision values: half of an odd size ends in ".5".
    PositionData p;
    p.counterTop = 700;
    // With a screen 15360 twips wide, counterLeft is 13860 and managerLeft is 7680 - 4425 = 3255.
    p.counterLeft = double(screenWidthTwips) - 1500;
    p.managerHeight = 6360;
    p.managerWidth = 8850;
    p.managerTop = double(screenHeightTwips) / 2 - 6360.0 / 2;
    p.managerLeft = double(screenWidthTwips) / 2 - 8850.0 / 2;
    return p;
}

QString printedValue(double value)
{
    if (value == 0)
        value = 0; // no "-0"
    // The value is rounded through float and printed with seven significant digits: 1e7 prints as
    // "1E+07". A non-negative value gets a space on both sides (" 700 "), a negative one only a
    // trailing space ("-1500 ").
    QString digits = QString::number(double(float(value)), 'g', 7);
    digits.replace(QStringLiteral("e"), QStringLiteral("E"));
    if (value < 0)
        return digits + QLatin1Char(' ');
    return QLatin1Char(' ') + digits + QLatin1Char(' ');
}

std::optional<PositionData> parse(const QStringList &lines)
{
    // Lines after the sixth are ignored; fewer than six rejects the file.
    if (lines.size() < lineCount)
        return std::nullopt;
    double values[lineCount];
    for (int i = 0; i < lineCount; ++i) {
        const auto value = numberOfLine(lines[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    return PositionData{values[0], values[1], values[2], values[3], values[4], values[5]};
}

QString damage(const QStringList &lines)
{
    for (int i = 0; i < lineCount; ++i) {
        // Reports only the first problem: a short file, or the first line that holds no number,
        // counted from 1.
        if (i >= lines.size())
            return QStringLiteral("it holds %1 where there are %2 numbers")
                .arg(lines.size() == 1 ? QStringLiteral("1 line")
                                       : QStringLiteral("%1 lines").arg(lines.size()))
                .arg(lineCount);
        if (!numberOfLine(lines[i]))
            return QStringLiteral("line %1 holds no place of a window").arg(i + 1);
    }
    return QString();
}

namespace
{

// The numbers of a file that is there, when it can be read as six; a damaged file is named to
// the user.
std::optional<PositionData> readThere(const QString &file)
{
    // The stamp is taken before the read, so the damage report describes the file that was
    // actually read.
    const std::optional<legacy::FileStamp> stamp = legacy::fileStamp(file);
    const Result<QStringList> lines = legacy::readLines(file);
    // A file that cannot be read returns nothing and is not reported as damaged.
    if (!lines)
        return std::nullopt;
    if (const auto read = parse(*lines))
        return read;
    dataFileDamage::tell(
        file, stamp,
        QStringLiteral("The window positions file position.dat is damaged: %1. The windows open "
                       "at their usual places; the file stays as it is until a window's place "
                       "is saved.")
            .arg(damage(*lines)));
    return std::nullopt;
}

} // namespace

void checkForDamage(const QString &mainDir)
{
    if (const QString file = path(mainDir); legacy::entryExists(file))
        (void)readThere(file);
}

PositionData readPosition(const QString &mainDir, int screenWidthTwips, int screenHeightTwips)
{
    const QString file = path(mainDir);
    const PositionData fresh = defaults(screenWidthTwips, screenHeightTwips);
    if (legacy::entryExists(file))
        return readThere(file).value_or(fresh);
    return fresh;
}

Result<void> writeWhenMissing(const QString &mainDir, int screenWidthTwips, int screenHeightTwips)
{
    if (legacy::entryExists(path(mainDir)))
        return {};
    return legacy::writeLinesAtomic(path(mainDir),
                                    printedLines(defaults(screenWidthTwips, screenHeightTwips)));
}

Result<void> saveCounterPlace(const QString &mainDir, double top, double left, int screenWidthTwips,
                              int screenHeightTwips)
{
    // When the file does not parse, the defaults supply the other window's lines.
    QStringList lines =
        readableLines(mainDir).value_or(printedLines(defaults(screenWidthTwips, screenHeightTwips)));
    lines[0] = printedValue(top);
    lines[1] = printedValue(left);
    return legacy::writeLinesAtomic(path(mainDir), lines);
}

Result<void> saveManagerPlace(const QString &mainDir, double height, double width, double top, double left,
                              int screenWidthTwips, int screenHeightTwips)
{
    QStringList lines =
        readableLines(mainDir).value_or(printedLines(defaults(screenWidthTwips, screenHeightTwips)));
    lines[2] = printedValue(height);
    lines[3] = printedValue(width);
    lines[4] = printedValue(top);
    lines[5] = printedValue(left);
    return legacy::writeLinesAtomic(path(mainDir), lines);
}

void saveOn(DiskThread &thread, std::function<Result<void>()> save,
            std::function<void(const QString &)> failed)
{
    // The error text is shared between the work, which fills it in, and the completion, which
    // reads it.
    auto error = std::make_shared<QString>();
    thread.run(
        [save = std::move(save), error] {
            if (const Result<void> saved = save(); !saved)
                *error = saved.error();
        },
        [failed = std::move(failed), error] {
            // The callback runs only when there is error text and a callback was given.
            if (!error->isEmpty() && failed)
                failed(*error);
        });
}

PositionData readPositionOn(DiskThread &thread, const QString &mainDir, int screenWidthTwips,
                            int screenHeightTwips, std::function<void(const QString &)> failed)
{
    // The read happens after thread.finish() returns. Writing the defaults for a missing file is
    // then left to the thread, and the numbers already read are returned at once.
    thread.finish();
    const PositionData place = readPosition(mainDir, screenWidthTwips, screenHeightTwips);
    saveOn(
        thread,
        [mainDir, screenWidthTwips, screenHeightTwips] {
            return writeWhenMissing(mainDir, screenWidthTwips, screenHeightTwips);
        },
        std::move(failed));
    return place;
}

} // namespace positionFile
