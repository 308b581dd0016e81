// Preloaded into a program under test: kills it (SIGKILL, as a power cut
// would end it) just before its Nth positioned write to a file under a
// folder. KILL_FOLDER names the folder, KILL_AT_WRITE the N. Without them it
// only passes the writes on.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long writesSeen = 0;

using Write = ssize_t (*)(int, const void*, size_t, off_t);

void countWrite(int fd) {
    const char* folder = std::getenv("KILL_FOLDER");
    const char* at = std::getenv("KILL_AT_WRITE");
    if (!folder || !at)
        return;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    if (std::strncmp(path, folder, std::strlen(folder)) == 0 && ++writesSeen == std::atol(at))
        std::raise(SIGKILL);
}

Write next(const char* name) {
    return reinterpret_cast<Write>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static const Write real = next("pwrite");
    countWrite(fd);
    return real(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    static const Write real = next("pwrite64");
    countWrite(fd);
    return real(fd, bytes, count, offset);
}
}
