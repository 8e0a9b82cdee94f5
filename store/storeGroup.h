#pragma once
// Writing message files as a group: the data of the group's files on its way to the disk at
// once, their names given in order, one sync of each folder for them all. The format of the
// files, their names and the writers of single files are in messageFile.h.
#include "platform/result.h"
#include "store/message.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace messageFile
{

// Message files stored together. add() writes each file whole under its temporary name (see
// temporaryName in messageFile.h) or without a name (Waiting); commit() then starts the data of
// every file on its way to the disk and syncs each file's data, moves (or links) the files into
// place in the order they were added (never replacing a stored file, as storeMessage does), and
// syncs each folder once, so that every file is on the disk under its final name when commit()
// returns. The data syncs run one after the other on the calling thread while they are quick (on
// an ext4 disk whose flushes are quick, syncs issued together from threads cost more processor
// time and store no more messages a second); once one is slow, the rest are issued together from
// threads, so that a disk with slow flushes merges them. One sync of each folder serves the whole
// group; a file whose data could not be written, or whose folder could not be synced, fails and
// leaves nothing behind. A group dropped without commit() removes its temporary files.
class StoreGroup
{
public:
    // How a file waits for its name. Named: under its temporary name, which the next start
    // recovers when the program stopped before the file was placed (for the program's own copies).
    // Unnamed: as a file without a name where the file system has them (costs the file system
    // less: no temporary entry in the folder to make and take out again), gone when the program
    // stops before placing it; only for files whose writer gets them again in that case (a
    // received message, whose sender sends it again until it sees its orderly close). Where the
    // file system has no such files, Unnamed writes temporary names as Named does.
    enum class Waiting { Named, Unnamed };
    explicit StoreGroup(Waiting waiting = Waiting::Named) : m_waiting(waiting) {}
    ~StoreGroup();
    StoreGroup(const StoreGroup &) = delete;
    StoreGroup &operator=(const StoreGroup &) = delete;

    // The file's place in the group, also when writing it failed (commit() then reports that).
    qsizetype add(const QString &folder, const QDateTime &when, const QString &addresses, bool unread,
                  const Message &message);
    qsizetype size() const { return qsizetype(m_files.size()); }
    bool isEmpty() const { return m_files.empty(); }
    // The outcome of every file (its final path), in the order added. The group is empty
    // afterwards.
    QList<Result<QString>> commit();

private:
    struct Pending {
        QString folder;
        QString tempPath; // empty for a file without a name
        int fd = -1;
        QDateTime own; // the message's own second
        QString addressPart;
        QString rest; // address part and extension
        QString error;
    };
    Waiting m_waiting = Waiting::Named;
    std::vector<Pending> m_files;
};
// How long a data sync may take before the rest of its group is issued together (2 ms); tests set
// it to make either way certain.
void setSlowSyncThreshold(qint64 nanoseconds);
// Syncs the data of files written together, as commit() syncs a group's: one after the other on
// the calling thread while each is quick, and once one is slow, all the rest together from threads
// made once for the program's life. The error number of each (0: its data is on the disk; a
// descriptor below 0 is passed over), in the order given.
std::vector<int> syncDataOf(const std::vector<int> &fds);

} // namespace messageFile
