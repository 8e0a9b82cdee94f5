// A disk whose every sync is slow (a network home folder, a sleeping disk): loaded into a program
// with LD_PRELOAD, it makes each fsync and fdatasync wait SLOW_SYNC_MS milliseconds (700 unless
// set) before the real one runs.
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
void wait()
{
    const char *ms = std::getenv("SLOW_SYNC_MS");
    ::usleep(useconds_t(ms ? std::atoi(ms) : 700) * 1000);
}
template <class F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int fsync(int fd)
{
    static const auto sync = real<int (*)(int)>("fsync");
    wait();
    return sync(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto sync = real<int (*)(int)>("fdatasync");
    wait();
    return sync(fd);
}
