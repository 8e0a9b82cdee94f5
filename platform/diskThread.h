#pragma once
// A thread of its own for disk work that the windows' thread does not wait for: the pieces run
// one after the other, in the order started, and each one's answer comes back on the thread that
// made the DiskThread (the windows' thread). An answer is dropped when the DiskThread has gone;
// it goes only once the work started has been done, so a piece under way is never cut short.
#include <QObject>
#include <QThreadPool>

#include <functional>

class DiskThread : public QObject
{
public:
    explicit DiskThread(QObject *parent = nullptr);
    ~DiskThread() override;

    // work() runs on the thread, then answered() (when given) back here.
    void run(std::function<void()> work, std::function<void()> answered = {});
    // Waits here until the work started has been done; the answers still come later.
    void finish();

private:
    QThreadPool m_pool;
};
