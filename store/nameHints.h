#pragma once
// Where the search for a free message file name starts.
//
// Names are unique only to the second, so a burst of messages from one address in one
// second walks, message after message, past every name the burst already took. The hints
// remember, per folder and per address part, the run of seconds whose names the last
// searches found taken and handed out. A search whose own second lies inside that run
// starts right after it. Every name tried is still checked and the move into place still
// never replaces a file: the hints only save the walk. The walk itself has no end: a message
// never goes without a name.
#include <QDateTime>
#include <QHash>
#include <QString>

#include <QList>

#include <map>
#include <mutex>

namespace messageFile
{

class NameHints
{
public:
    // capacity: how many runs are kept at most (the least useful are forgotten first).
    explicit NameHints(qsizetype capacity = 4096);

    struct SearchStart {
        QDateTime at;      // the first second to try
        QDateTime runFrom; // the first second of the run the search continues (at itself when none)
    };
    // The start of a search for a free name of the address part in the folder for a
    // message whose own second is own: just after the remembered run when own lies inside
    // it, else own itself.
    SearchStart startFor(const QString &folder, const QString &addressPart, const QDateTime &own) const;
    // Records that every second from runFrom to placed is taken for the address part in
    // the folder, placed being the one just handed out. now is the clock's time, used to
    // forget runs that lie in the past.
    void remember(const QString &folder, const QString &addressPart, const QDateTime &runFrom,
                  const QDateTime &placed, const QDateTime &now);

    qsizetype size() const;

    // What a search learnt from the folder itself: once a name of an address part is found
    // taken, the folder's names of that address part are read once and kept with every name
    // handed out since, so later searches jump past all of them at once, also after a restart
    // of the program.
    bool knowsFolder(const QString &folder, const QString &addressPart) const;
    void learnFolder(const QString &folder, const QString &addressPart, const QList<QDateTime> &taken);
    void markTaken(const QString &folder, const QString &addressPart, const QDateTime &at);
    // The first second at or after from that is not known to be taken (from itself when nothing
    // is known of the folder).
    QDateTime firstFree(const QString &folder, const QString &addressPart, const QDateTime &from) const;

private:
    struct Run {
        QDateTime from, to;
    };
    // Seconds taken, as runs first -> last of wall-clock seconds (the date and time a name shows).
    struct Taken {
        std::map<qint64, qint64> runs;
        quint64 lastUse = 0;
    };
    void prune(const QDateTime &now);
    void addTaken(Taken &t, qint64 second);

    const qsizetype capacity;
    mutable std::mutex mutex;
    QHash<QString, Run> runs;
    QHash<QString, Taken> known;
    quint64 uses = 0;
};

// The date and time a name shows, to the second, as a plain wall-clock value: stepping and
// comparing it asks nothing of the time zone (each step of a local time reads the zone's rules
// again), and it walks the seconds the names show.
QDateTime nameSecond(const QDateTime &at);

// The hints shared by every writer of this process.
NameHints &processNameHints();

} // namespace messageFile
