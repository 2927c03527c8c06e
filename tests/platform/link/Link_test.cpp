/*
 * Checks the two kinds of connection behind the Link interface: telnet over TCP, and the standard
 * input and output of a started program. TelnetReceiver is first tried alone; its take appends the
 * received text to one string and the replies owed to the peer to another. StandInServer then
 * plays the far end of a telnet link on a thread of its own. Opening a link that fails gives no
 * link and puts the reason in a string; reads and writes take their deadline as a point in time.
 */
#include "platform/link/ProgramLink.h"
#include "platform/link/Telnet.h"
#include "platform/link/TelnetLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kwikup {
namespace {

using namespace std::chrono_literals;

std::string bytes(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) text += static_cast<char>(code);
    return text;
}

TEST(Telnet, TheClientDeclinesWhatItDoesNotDoAndAnswersEachChangeOnce) {
    struct Case {
        std::string from;
        std::string data;
        std::string replies;
    };
    // 255 starts a telnet command: 251 to 254 are WILL, WONT, DO and DONT, each followed by an
    // option. The offer to echo (option 1) is accepted with DO, once, although it comes twice;
    // options 24 and 31 are declined with DONT and WONT. A doubled 255 is one data byte, and what
    // stands between 250 and 240, like the lone command 241, leaves no trace in the data.
    const Case cases[] = {
        // F6FBB's greeting: WONT ECHO for an echo that was never on needs no answer.
        {bytes({255, 252, 1}) + "\r\nDB0TST", "\r\nDB0TST", ""},
        {bytes({255, 251, 1, 255, 251, 1}), "", bytes({255, 253, 1})},
        {bytes({255, 251, 24, 255, 251, 24, 255, 253, 31, 255, 253, 31}), "", bytes({255, 254, 24, 255, 252, 31})},
        {"a" + bytes({255, 255}) + "b", "a\xff" "b", ""},
        {bytes({255, 250, 24, 1, 255, 240}) + "x" + bytes({255, 241}) + "y", "xy", ""},
    };
    for (const Case& test : cases) {
        TelnetReceiver receiver;
        std::string data;
        std::string replies;
        receiver.take(test.from, data, replies);
        EXPECT_EQ(data, test.data);
        EXPECT_EQ(replies, test.replies);
    }
    TelnetReceiver flooded;
    std::string data;
    std::string replies;
    // Each round turns the echo on and off again, and nobody empties the replies, as when a peer
    // sends without reading. A DO for each round alone would come to 300000 bytes; at most eight
    // replies of three bytes may pile up.
    for (int round = 0; round < 100000; ++round) flooded.take(bytes({255, 251, 1, 255, 252, 1}), data, replies);
    EXPECT_LE(replies.size(), 3u * 8);
    EXPECT_TRUE(data.empty());
    // The literal is split because a b right after \xff would be read as part of the hexadecimal
    // number.
    EXPECT_EQ(telnetEscaped("a\xff" "b"), "a\xff\xff" "b");
}

// A telnet server of one connection on the loopback, which `serve` talks to.
class StandInServer {
public:
    // The port is left at 0, so the system picks a free one, and getsockname then tells which.
    // Listening starts here, so a client can connect even before the serving thread has reached
    // accept.
    StandInServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = std::to_string(ntohs(address.sin_port));
        ::listen(listener_, 1);
    }
    // The thread uses the listener and this object, so it has to end before either goes.
    ~StandInServer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    const std::string& port() const { return port_; }
    template <typename Serve>
    void serve(Serve serve) {
        thread_ = std::thread([this, serve] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            serve(connection);
            ::close(connection);
        });
    }

private:
    int listener_;
    std::string port_;
    std::thread thread_;
};

std::string receivedBy(int connection, std::size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        const ssize_t read = ::recv(connection, buffer, sizeof buffer, 0);
        if (read <= 0) break;
        got.append(buffer, static_cast<std::size_t>(read));
    }
    return got;
}

TEST(TelnetLink, CarriesDataBothWaysAndAnswersOptionsOnTheWay) {
    StandInServer server;
    std::string heard;
    server.serve([&](int connection) {
        const std::string greeting = bytes({255, 253, 24}) + "Callsign : ";
        ::send(connection, greeting.data(), greeting.size(), 0);
        heard = receivedBy(connection, 3 + 9);
    });
    std::string why;
    std::unique_ptr<Link> link = openTelnetLink("127.0.0.1", server.port(), LinkClock::now() + 5s, why);
    ASSERT_TRUE(link) << why;
    std::string data;
    while (data.size() < 11) ASSERT_EQ(link->read(data, LinkClock::now() + 5s), Link::Reading::bytes);
    EXPECT_EQ(data, "Callsign : ");
    EXPECT_TRUE(link->write("DL1ABC\xff\r\n", LinkClock::now() + 5s));
    // The server closes the connection only after serve has returned, so at this point heard has
    // been filled in.
    EXPECT_EQ(link->read(data, LinkClock::now() + 5s), Link::Reading::ended);
    link->close();
    EXPECT_EQ(heard, bytes({255, 252, 24}) + "DL1ABC\xff\xff\r\n");
}

TEST(TelnetLink, AReadWaitsNoLongerThanItsDeadline) {
    StandInServer server;
    server.serve([](int connection) { receivedBy(connection, 1); });
    std::string why;
    std::unique_ptr<Link> link = openTelnetLink("127.0.0.1", server.port(), LinkClock::now() + 5s, why);
    ASSERT_TRUE(link) << why;
    std::string data;
    const auto start = LinkClock::now();
    EXPECT_EQ(link->read(data, start + 200ms), Link::Reading::timedOut);
    EXPECT_LT(LinkClock::now() - start, 2s);
    // The server is still waiting for a byte that is never sent. Closing the link ends that wait,
    // and with it the thread that the server's destructor joins.
    link->close();
}

TEST(TelnetLink, ANameThatLeadsNowhereIsSaidSo) {
    std::string why;
    EXPECT_FALSE(openTelnetLink("127.0.0.1", "1", LinkClock::now() + 2s, why));
    EXPECT_NE(why.find("cannot connect to 127.0.0.1 port 1"), std::string::npos) << why;
}

TEST(ProgramLink, TheProgramsStandardInputAndOutputAreTheLink) {
    std::string why;
    std::unique_ptr<Link> link = openProgramLink({"sh", "-c", "read line; echo \"got $line\""}, why);
    ASSERT_TRUE(link) << why;
    EXPECT_TRUE(link->write("DL1ABC\n", LinkClock::now() + 5s));
    std::string data;
    while (link->read(data, LinkClock::now() + 5s) == Link::Reading::bytes) {}
    EXPECT_EQ(data, "got DL1ABC\n");
    link->close();

    EXPECT_FALSE(openProgramLink({"/nonexistent/axcall", "1", "DB0ABC"}, why));
    EXPECT_NE(why.find("cannot start /nonexistent/axcall"), std::string::npos) << why;
}

TEST(ProgramLink, AProgramThatDoesNotEndIsEnded) {
    std::string why;
    // An ignored signal stays ignored in the programs the shell starts, so neither sh nor sleep
    // ends on TERM. The limit below is well under the 30 seconds of the sleep, so close cannot
    // pass by waiting for it.
    std::unique_ptr<Link> link = openProgramLink({"sh", "-c", "trap '' TERM; sleep 30"}, why);
    ASSERT_TRUE(link) << why;
    const auto start = LinkClock::now();
    link->close();
    EXPECT_LT(LinkClock::now() - start, 10s);
}

}  // namespace
}  // namespace kwikup
