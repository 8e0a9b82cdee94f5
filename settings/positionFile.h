#pragma once
// position.dat in the program directory: six numbers in twips, one per line, each printed
// with a blank before (a "-" for a negative one) and a blank after (" 700 ", " 5812.5 "):
//   1 counterTop, 2 counterLeft (the counter box),
//   3 managerHeight, 4 managerWidth, 5 managerTop, 6 managerLeft (the message manager).
// A missing file is written with the defaults; one that cannot be read as six numbers is named
// to the user (dataFileDamage) and left as it is until a window saves its place. Every write
// replaces the file whole (legacy::writeFileAtomic).
#include "platform/result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DiskThread;

struct PositionData {
    double counterTop = 0;
    double counterLeft = 0;
    double managerHeight = 0;
    double managerWidth = 0;
    double managerTop = 0;
    double managerLeft = 0;

    bool operator==(const PositionData &) const = default;
};

namespace positionFile
{

inline const QString fileName = QStringLiteral("position.dat");
QString path(const QString &mainDir);

// 700, screen width - 1500, 6360, 8850, screen height / 2 - 3180, screen width / 2 - 4425.
PositionData defaults(int screenWidthTwips, int screenHeightTwips);

// The print form of one number: " 700 ", " 5812.5 ", "-15 " (at most 7 significant digits).
QString printedValue(double value);
// The six lines of a file's text (without line ends), or std::nullopt when the first six
// lines do not each hold one number (finite, and within 10,000,000 twips of the screen's
// corner).
std::optional<PositionData> parse(const QStringList &lines);
// What keeps the lines from being read as six numbers; empty when nothing does.
QString damage(const QStringList &lines);

// Reads the six numbers: a missing file gives the defaults (writeWhenMissing writes them),
// and so does a file that cannot be read, or not as six numbers, which stays as it is; a
// damaged one is named to the user once for each state of the file.
PositionData readPosition(const QString &mainDir, int screenWidthTwips, int screenHeightTwips);

// Writes the defaults when no file stands there; a file that is there is never replaced here: the
// windows take their usual places until one of them saves its own.
Result<void> writeWhenMissing(const QString &mainDir, int screenWidthTwips, int screenHeightTwips);

// Tells of a damaged file as readPosition does, without writing one that is missing.
void checkForDamage(const QString &mainDir);

// The counter box's place: rewrites lines 1 and 2 and keeps lines 3-6 byte for byte (the
// manager's defaults when the file cannot be read). When the write fails the old file is
// left as it was.
Result<void> saveCounterPlace(const QString &mainDir, double top, double left, int screenWidthTwips,
                              int screenHeightTwips);

// The message manager's size and place: rewrites lines 3-6 and keeps lines 1 and 2 byte for
// byte (the counter box's defaults when the file cannot be read).
Result<void> saveManagerPlace(const QString &mainDir, double height, double width, double top, double left,
                              int screenWidthTwips, int screenHeightTwips);

// Runs save (one of the two above) on the thread given, so that the windows do not wait for the
// disk's syncs; failed gets its error back on the thread that made that one, when it failed.
void saveOn(DiskThread &thread, std::function<Result<void>()> save,
            std::function<void(const QString &)> failed);

// A window's place as it opens, read on the thread that calls, once the place being saved on
// the thread given (a window closed a moment ago) is written; a missing file is then written with
// the defaults on that thread, so that the window does not wait for the disk's sync, and failed
// gets its error back here when that write fails.
PositionData readPositionOn(DiskThread &thread, const QString &mainDir, int screenWidthTwips,
                            int screenHeightTwips, std::function<void(const QString &)> failed);

} // namespace positionFile
