// The floor of durable storing on this machine's disk, without the program: groups of messages
// written as the program writes them (a new file each, its write-out started, its data synced,
// renamed into place, the folder synced once per group), with the data syncs of a group issued
// one after the other or all at once from threads made once; against one file at a time the way
// the durable baselines write (fsync, rename; and then the folder synced too).
//
//   syncFloor <folder> [messages] [group] [long|neighbour]
//
// With "long", the files are named as the program names them (a temporary name of some 70
// characters, a final one of some 35) instead of by their number alone. The last way writes each
// file of a group without a name (O_TMPFILE) and links it into place once synced, as the program
// stores what it receives. The very last does the same with the whole file system synced (syncfs)
// in place of the group's data syncs and again in place of the folder's: it writes every program's
// unwritten data on that file system, not only the group's. With "neighbour", only the last two
// ways run, each while another program (dd) writes 2 GiB into the folder without syncing: the
// longest group's storing is printed, and how long the other program took.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Threads made once that run the jobs handed to them.
class Pool
{
public:
    explicit Pool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~Pool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    // Runs every job and returns once all are done.
    void runAll(const std::vector<std::function<void()>> &jobs)
    {
        std::unique_lock lock(m_mutex);
        for (const auto &job : jobs)
            m_jobs.push_back(job);
        m_pending += int(jobs.size());
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            const std::function<void()> job = m_jobs.back();
            m_jobs.pop_back();
            lock.unlock();
            job();
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::function<void()>> m_jobs;
    int m_pending = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

const std::string body(400, 'x');
bool longNames = false;
double longestGroupMs = 0;

// The temporary and the final name of message n.
std::string temporaryName(int n)
{
    if (!longNames)
        return ".t" + std::to_string(n);
    return ".dorvane-0123456789abcdef-388-12_16_2026-1_06_49_PM-10.0.1." + std::to_string(n) + ".mes.tmp";
}

std::string finalName(int n)
{
    if (!longNames)
        return std::to_string(n) + ".mes";
    return "12_16_2026-1_06_49_PM-10.0.1." + std::to_string(n) + ".mes";
}

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

// Messages per second of one way of storing `messages` files in a fresh folder.
double run(const std::string &root, const std::string &name, int messages, int group, int how, Pool &pool)
{
    const std::string folder = root + "/" + name;
    ::mkdir(folder.c_str(), 0755);
    const double t0 = nowMs();
    longestGroupMs = 0;
    for (int first = 0; first < messages; first += group) {
        const double groupStart = nowMs();
        struct Longest {
            double start;
            ~Longest() { longestGroupMs = std::max(longestGroupMs, nowMs() - start); }
        } longest{groupStart};
        const int n = std::min(group, messages - first);
        std::vector<int> fds(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            const std::string temp = folder + "/" + temporaryName(first + i);
            fds[size_t(i)] = how >= 4 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0644)
                                      : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (::write(fds[size_t(i)], body.data(), body.size()) != ssize_t(body.size()))
                std::exit(1);
            if (how == 0 || how == 1) { // one at a time, as the durable baselines
                ::fsync(fds[size_t(i)]);
                ::close(fds[size_t(i)]);
                ::rename(temp.c_str(), (folder + "/" + finalName(first + i)).c_str());
                if (how == 1)
                    syncFolder(folder);
                continue;
            }
            if (how != 5)
                ::sync_file_range(fds[size_t(i)], 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        if (how < 2)
            continue;
        if (how == 5) {
            ::syncfs(fds[0]);
            for (int i = 0; i < n; ++i) {
                const std::string unnamed = "/proc/self/fd/" + std::to_string(fds[size_t(i)]);
                ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, (folder + "/" + finalName(first + i)).c_str(),
                         AT_SYMLINK_FOLLOW);
            }
            ::syncfs(fds[0]);
            for (const int fd : fds)
                ::close(fd);
            continue;
        }
        if (how == 2 || how == 4) {
            for (const int fd : fds)
                ::fdatasync(fd);
        } else {
            std::vector<std::function<void()>> jobs;
            for (const int fd : fds)
                jobs.emplace_back([fd] { ::fdatasync(fd); });
            pool.runAll(jobs);
        }
        for (int i = 0; i < n; ++i) {
            if (how >= 4) {
                const std::string unnamed = "/proc/self/fd/" + std::to_string(fds[size_t(i)]);
                ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, (folder + "/" + finalName(first + i)).c_str(),
                         AT_SYMLINK_FOLLOW);
                ::close(fds[size_t(i)]);
                continue;
            }
            ::close(fds[size_t(i)]);
            ::rename((folder + "/" + temporaryName(first + i)).c_str(),
                     (folder + "/" + finalName(first + i)).c_str());
        }
        syncFolder(folder);
    }
    return messages / ((nowMs() - t0) / 1000.0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: syncFloor <folder> [messages] [group] [long|neighbour]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int messages = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int group = argc > 3 ? std::atoi(argv[3]) : 8;
    longNames = argc > 4 && std::string(argv[4]) == "long";
    const bool neighbour = argc > 4 && std::string(argv[4]) == "neighbour";
    Pool pool(16);
    const char *names[] = {
        "durable (fsync, rename)",
        "durable, folder synced too",
        "groups, data syncs one after the other",
        "groups, data syncs at once (pool)",
        "groups without names until linked, data syncs one after the other",
        "groups without names until linked, the file system synced before and after (syncfs)"};
    for (int round = 0; round < 5; ++round) {
        for (int how = neighbour ? 4 : 0; how < 6; ++how) {
            const std::string big = root + "/neighbour";
            const double neighbourStart = nowMs();
            const pid_t writer = neighbour ? ::fork() : -1;
            if (writer == 0) {
                std::string of = "of=";
                of += big;
                ::execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", "count=2048", "status=none",
                         nullptr);
                ::_exit(1);
            }
            const double rate =
                run(root, std::string("r") + std::to_string(round) + "-" + std::to_string(how), messages,
                    group, how, pool);
            std::printf("round %d, %s, group %d: %.0f messages/s", round + 1, names[how], group, rate);
            if (writer > 0) {
                ::waitpid(writer, nullptr, 0);
                std::printf(", longest group %.1f ms, the other program's 2 GiB written in %.1f s",
                            longestGroupMs, (nowMs() - neighbourStart) / 1000.0);
                ::unlink(big.c_str());
                ::sync();
            }
            std::printf("\n");
        }
    }
    return 0;
}
