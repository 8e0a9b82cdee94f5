#include "settings/positionFile.h"

#include "platform/legacyText.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace positionFile
{

namespace
{

constexpr int lineCount = 6;

std::optional<double> numberOfLine(const QString &line)
{
    bool ok = false;
    const double value = line.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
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
    QString digits = QString::number(double(float(value)), 'g', 7);
    digits.replace(QStringLiteral("e"), QStringLiteral("E"));
    if (value < 0)
        return digits + QLatin1Char(' ');
    return QLatin1Char(' ') + digits + QLatin1Char(' ');
}

std::optional<PositionData> parse(const QStringList &lines)
{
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

PositionData readPosition(const QString &mainDir, int screenWidthTwips, int screenHeightTwips,
                          QString *writeError)
{
    if (const Result<QStringList> lines = legacy::readLines(path(mainDir))) {
        if (const auto read = parse(*lines))
            return *read;
    }
    const PositionData fresh = defaults(screenWidthTwips, screenHeightTwips);
    const Result<void> written = legacy::writeLinesAtomic(path(mainDir), printedLines(fresh));
    if (!written && writeError)
        *writeError = written.error();
    return fresh;
}

Result<void> saveCounterPlace(const QString &mainDir, double top, double left, int screenWidthTwips,
                              int screenHeightTwips)
{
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

} // namespace positionFile
