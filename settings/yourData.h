#pragma once
// yourdata.dat: the user's fifteen settings, one per line, and the stored password code.
#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// Line 5: how a new message is announced. A line that holds none of the four words is
// "popUp".
enum class NotifyStyle { PopUp, Min, CountBox, Folder };
// Line 11: what deleting a stored message does. Anything but "TrashFolder" is "KillMessage".
enum class DeleteMode { TrashFolder, KillMessage };
// Line 12: whether and how a sender missing from the address book is added. Unset: the line
// is missing or holds none of the three words (the settings window shows it as "NoAdd"; a
// message window adds, as anything but "NoAdd" says).
enum class AutoAddMode { AutoAddUpdate, AutoAddLock, NoAdd, Unset };
// Line 15: the toolbar pictures. Unset: the line is missing or holds none of the three names
// (each window has its own rule for that).
enum class ToolbarStyle { PicturesAndText, PicturesOnly, TextOnly, Unset };

// Line 3 or 4: a wave file to play, or none ("noSound", "noUrgentSound").
struct SoundSetting {
    bool play = false;
    QString file; // empty when play is false
    bool operator==(const SoundSetting &) const = default;
};

// The password code of a file that ends before its password line: in neither stored form, so
// that it matches no password, the empty one included.
inline const QString missingPasswordLine = QStringLiteral("(no password line)");

// Lines 7 to 10 of a first set-up: the design background, the system's window text, red and
// white.
std::array<qint32, 4> firstSetupWindowColors();

struct yourData {
    QString ownName;                              // 1
    QString ownAddress;                           // 2
    SoundSetting normalSound;                     // 3
    SoundSetting urgentSound;                     // 4
    NotifyStyle notifyStyle = NotifyStyle::PopUp; // 5
    // 6: the stored code (safe form, digit form, or a damaged line, which never matches;
    // missingPasswordLine when the file ends before line 6); nothing for "noPasswordForUser".
    std::optional<QString> passwordCode;
    // 7..10: until read, and in a window whose settings cannot be read, the first set-up
    // colours (never colour 0 on colour 0).
    std::array<qint32, 4> windowColors = firstSetupWindowColors();
    DeleteMode deleteMode = DeleteMode::KillMessage; // 11
    AutoAddMode autoAddMode = AutoAddMode::Unset;    // 12
    bool saveSentSetting = false;                    // 13: "SaveSent" (else "NoSave")
    qint32 trashDays = 0;                            // 14
    ToolbarStyle toolbarStyle = ToolbarStyle::Unset; // 15
    int linesRead = 0; // how many lines the file had (a reader checks what it needs)
    // The lines (1 to 15, ascending) that the file lacks or that hold no value of their
    // setting. A damaged keyword line reads as one without its words reads (see the enums); a
    // damaged line 6 is kept as read and matches no password; a damaged colour line is its
    // first set-up colour; a damaged line 14 is 0 (nothing is cleared out of Trash).
    QList<int> damagedLines;

    // True when the file had all fifteen lines.
    bool complete() const { return linesRead >= yourDataLineCount; }

    // The values a first set-up writes when the user changes nothing but the name.
    static yourData firstSetupDefaults(const QString &name, const QString &address, const QString &mainDir,
                                       bool haveWaveDevice);

    static constexpr int yourDataLineCount = 15;
};

// The value a word of line 15 stands for (compared exactly; loadYourData removes the blanks
// around it first).
ToolbarStyle toolbarStyleFromWord(const QString &word);

// The file's path in the program directory.
QString yourDataPath(const QString &mainDir);
// Reads the file as it is now and parses every value once: whole lines, blanks removed at both
// ends, the words of lines 3-6, 11-13 and 15 into their types, lines 7 to 10 as colour numbers
// (signed 32-bit: red + 256 * green + 65536 * blue, or a system colour) and line 14 as a
// number of days (digits, 999 at most; an empty line is 0). Lines the file does not have read
// as empty lines, except the colours. A line that is missing or holds no value of its setting
// is damaged (see damagedLines). Fails when the file is missing or cannot be read.
Result<yourData> loadYourData(const QString &mainDir);
// Told, with the notice for the user (yourDataDamagedNotice), when a load reads a file with
// damaged lines: once for each state of the file (a load that finds the file as it was told
// of tells nothing). Nothing is told while none is set. The same report hears of the other
// data files (dataFileDamage::setReport).
void setYourDataDamageReport(std::function<void(const QString &notice)> report);
// The notice that names the file and says what became of its damaged lines.
QString yourDataDamagedNotice(const yourData &data);
// The fifteen lines the file holds for a record: the one place the words are written
// (colours as printed numbers, line 14 as digits). A CR or LF inside a text value becomes a
// blank so that every value keeps its line.
QStringList yourDataLines(const yourData &data);
// Rewrites the file whole (fifteen CR LF lines), atomically. Fails when it cannot be
// written, and also when passwordCode holds an empty code (makePasswordCode's sign of a failed
// random source: the program never writes the empty digit form); the old file is then left as
// it was.
Result<void> saveYourData(const QString &mainDir, const yourData &data);

enum class PasswordMode { ignoreCase, exactCase };

// Iterations of a newly made password line; a stored line above the highest count is
// taken as damaged.
inline constexpr int passwordIterations = 600000;
inline constexpr int maxPasswordIterations = 10000000;

// The line-6 text of the safe form for a password. Empty when no random salt could be had
// (the save must then be refused).
QString makePasswordCode(const QString &password);
// The same with a given iteration count (1 to maxPasswordIterations) and source of the
// 16 salt bytes (nullptr: the cryptographic random source). The source returns false when
// it has no bytes to give; the result is then empty.
using SaltSource = std::function<bool(unsigned char *bytes, int count)>;
QString makePasswordCodeWith(const QString &password, int iterations, const SaltSource &source = nullptr);
// Whether typed is the password of the line-6 text. A damaged line never matches.
bool checkPassword(const QString &line6, const QString &typed, PasswordMode mode);
// The password of a line in the old digit form (a null QString when the line is not in
// that form: a length that is no multiple of three, other characters, a code above 255).
QString decodePassword(const QString &digits);
// The stored forms of line 6.
bool isSafePasswordForm(const QString &line6);
bool isDigitPasswordForm(const QString &line6);
// The one lower-casing rule of the password code: each character by itself, by its simple
// Unicode lower-case mapping.
QString passwordLowerCase(const QString &text);
