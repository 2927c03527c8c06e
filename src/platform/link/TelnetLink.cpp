#include "platform/link/TelnetLink.h"

#include "platform/link/DescriptorLink.h"
#include "platform/link/Telnet.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kwikup {

namespace {

class TelnetLink : public Link {
public:
    explicit TelnetLink(int socket) : socket_(socket) {}
    ~TelnetLink() override { close(); }

    Reading read(std::string& into, LinkClock::time_point deadline) override {
        for (;;) {
            std::string raw;
            const Reading reading = readChunk(socket_, raw, deadline);
            if (reading != Reading::bytes) return reading;
            std::string data;
            std::string replies;
            receiver_.take(raw, data, replies);
            if (!replies.empty() && !writeAll(socket_, replies, deadline)) return Reading::ended;
            if (!data.empty()) {
                into += data;
                return Reading::bytes;
            }
        }
    }

    bool write(std::string_view bytes, LinkClock::time_point deadline) override {
        return socket_ >= 0 && writeAll(socket_, telnetEscaped(bytes), deadline);
    }

    void close() override {
        if (socket_ < 0) return;
        ::shutdown(socket_, SHUT_WR);
        ::close(socket_);
        socket_ = -1;
    }

private:
    int socket_;
    TelnetReceiver receiver_;
};

int connectBy(const addrinfo& address, LinkClock::time_point deadline, int& error) {
    const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (socket < 0) {
        error = errno;
        return -1;
    }
    if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0) return socket;
    if (errno == EINPROGRESS && awaitDescriptor(socket, true, deadline)) {
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return socket;
    } else {
        error = errno == EINPROGRESS ? ETIMEDOUT : errno;
    }
    ::close(socket);
    return -1;
}

}  // namespace

std::unique_ptr<Link> openTelnetLink(const std::string& host, const std::string& port, LinkClock::time_point deadline,
                                     std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        why = "cannot find " + host + ": " + ::gai_strerror(status);
        return nullptr;
    }
    int error = ETIMEDOUT;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (const int socket = connectBy(*address, deadline, error); socket >= 0) {
            ::freeaddrinfo(found);
            return std::make_unique<TelnetLink>(socket);
        }
    }
    ::freeaddrinfo(found);
    why = "cannot connect to " + host + " port " + port + ": " + std::strerror(error);
    return nullptr;
}

}  // namespace kwikup
