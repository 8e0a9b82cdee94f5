#pragma once
// yourdata.dat: the user's fifteen settings, one per line, and the stored password code.
#include <QString>
#include <array>
#include <optional>

struct yourData {
    QString ownName;          // 1
    QString ownAddress;       // 2
    QString normalSound;      // 3: path or "noSound"
    QString urgentSound;      // 4: path or "noUrgentSound"
    QString notifyStyle;      // 5: "popUp", "min", "countBox", "folder"
    QString passwordCode;     // 6: "noPasswordForUser", safe form or digit form, as read
    std::array<qint32, 4> windowColors{}; // 7..10
    QString deleteMode;       // 11: "TrashFolder" or "KillMessage"
    QString autoAddMode;      // 12: "AutoAddUpdate", "AutoAddLock", "NoAdd"
    QString saveSentSetting;  // 13: "SaveSent" or "NoSave"
    qint32 trashDays = 0;     // 14
    QString toolbarStyle;     // 15: "pictures and text", "pictures only", "text only"
    int linesRead = 0;        // how many lines the file had (a reader checks what it needs)

    // The values a first set-up writes when the user changes nothing but the name.
    static yourData firstSetupDefaults(const QString &name, const QString &address,
                                       const QString &mainDir, bool haveWaveDevice);
};

// The file's path in the program directory.
QString yourDataPath(const QString &mainDir);
// Reads the file as it is now (trimmed whole lines; missing lines stay empty/0).
// std::nullopt when the file is missing or cannot be read.
std::optional<yourData> loadYourData(const QString &mainDir);
// Rewrites the file whole (fifteen CR LF lines), atomically. False when it cannot be
// written; the old file is then left as it was.
bool saveYourData(const QString &mainDir, const yourData &data);

enum class PasswordMode { ignoreCase, exactCase };
// The line-6 text of the safe form for a password. Empty when no random salt could be had
// (the save must then be refused).
QString makePasswordCode(const QString &password);
// Whether typed is the password of the line-6 text. A damaged line never matches.
bool checkPassword(const QString &line6, const QString &typed, PasswordMode mode);
// The password of a line in the old digit form.
QString decodePassword(const QString &digits);
// The one lower-casing rule of the password code.
QString passwordLowerCase(const QString &text);
