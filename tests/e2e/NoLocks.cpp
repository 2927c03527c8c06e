// Loaded before the C library into a program under test: a file system that takes no
// locks, where every flock() fails as it does there.
#include <cerrno>

extern "C" int flock(int, int) {
    errno = ENOLCK;
    return -1;
}
