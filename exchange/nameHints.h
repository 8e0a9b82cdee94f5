#pragma once
// Where the search for a free message file name starts.
//
// Names are unique only to the second, so a burst of messages from one address in one
// second walks, message after message, past every name the burst already took. The hints
// remember, per folder and per address part, the run of seconds whose names the last
// searches found taken and handed out. A search whose own second lies inside that run
// starts right after it. Every name tried is still checked and the move into place still
// never replaces a file: the hints only save the walk.
#include <QDateTime>
#include <QHash>
#include <QString>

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

private:
    struct Run {
        QDateTime from, to;
    };
    void prune(const QDateTime &now);

    const qsizetype capacity;
    mutable std::mutex mutex;
    QHash<QString, Run> runs;
};

// The hints shared by every writer of this process.
NameHints &processNameHints();

} // namespace messageFile
