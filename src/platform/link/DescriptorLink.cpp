#include "platform/link/DescriptorLink.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

constexpr std::size_t chunkSize = 1 << 16;

int millisecondsUntil(LinkClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
    if (left <= 0) return 0;
    return left > 60'000 ? 60'000 : static_cast<int>(left) + 1;
}

}  // namespace

bool awaitDescriptor(int descriptor, bool forWriting, LinkClock::time_point deadline) {
    for (;;) {
        pollfd watched{descriptor, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const int wait = millisecondsUntil(deadline);
        const int ready = ::poll(&watched, 1, wait);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read or write says what is wrong
        if (ready == 0 && LinkClock::now() >= deadline) return false;
    }
}

Link::Reading readChunk(int descriptor, std::string& into, LinkClock::time_point deadline) {
    char chunk[chunkSize];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            into.append(chunk, static_cast<std::size_t>(got));
            return Link::Reading::bytes;
        }
        if (got == 0) return Link::Reading::ended;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Link::Reading::ended;
        if (!awaitDescriptor(descriptor, false, deadline)) return Link::Reading::timedOut;
    }
}

bool writeAll(int descriptor, std::string_view bytes, LinkClock::time_point deadline) {
    struct stat status {};
    const bool socket = ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
    while (!bytes.empty()) {
        const ssize_t put = socket ? ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : ::write(descriptor, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!awaitDescriptor(descriptor, true, deadline)) return false;
    }
    return true;
}

}  // namespace kwikup
