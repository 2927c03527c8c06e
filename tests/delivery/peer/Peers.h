#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kwikup::testing {

// The texts of the messages a mailbox stored in `messageDirectory`, by number, as its
// message files hold them (line ends as CR LF).
std::vector<std::pair<long long, std::string>> storedMessages(const std::filesystem::path& messageDirectory);

// The mailbox's telnet port in the tests' private network.
inline constexpr int mailboxPort = 6300;

// A relay between kwikup and the mailbox, on its own port, that can cut the connection
// when the bytes kwikup sends contain a marker (before forwarding them, or after), or after
// the mailbox's next answer, or in the middle of a marker the mailbox sends; stall for a
// while; and leave lines out of what the mailbox sends, as a noisy radio link loses them.
class Relay {
public:
    static constexpr int port = 6301;

    enum class Cut {
        none,
        // Before the bytes with the marker reach the mailbox.
        before,
        // The bytes up to the marker's middle reach it, then the cut.
        inside,
        // The bytes with the marker reach it; its answer does not come back.
        afterAnswerWithheld,
        // The mailbox's bytes up to the middle of the marker reach kwikup, then the cut.
        insideAnswer,
    };
    struct Plan {
        Cut cut = Cut::none;
        std::string marker;
        // Which occurrence of the marker, counting from 1.
        int occurrence = 1;
        // A pause of the relay before it forwards the marker's bytes.
        std::chrono::milliseconds stall{0};
    };
    // From what the mailbox sends, the lines dropFrom ... dropFrom + dropCount - 1 after the
    // first line that holds `after` (that line is line 0) are left out, once.
    struct Loss {
        std::string after;
        int dropFrom = 0;
        int dropCount = 0;
    };

    // A relay on `listenPort` when it is not the relay's own port.
    explicit Relay(Plan plan);
    Relay(Plan plan, Loss loss, int listenPort = port);
    ~Relay();
    bool cutDone() const { return cut_; }
    int linesDropped() const { return dropped_; }
    // The bytes that went each way, over every connection so far.
    long long bytesToMailbox() const { return toMailbox_; }
    long long bytesFromMailbox() const { return fromMailbox_; }

private:
    void run();

    Plan plan_;
    Loss loss_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<int> dropped_{0};
    std::atomic<long long> toMailbox_{0};
    std::atomic<long long> fromMailbox_{0};
    std::thread thread_;
};

// A mailbox that is none: it serves one connection with what `serve` does to it.
class StandInMailbox {
public:
    static constexpr int port = 6302;
    explicit StandInMailbox(std::function<void(int connection)> serve);
    ~StandInMailbox();

private:
    int listener_ = -1;
    std::thread thread_;
};

// Writes all of `bytes` to a socket; false once the peer is gone.
bool sendAll(int connection, std::string_view bytes);

// How a program run ended.
struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
    double seconds = 0;
    // From getrusage: processor seconds and peak memory in kilobytes.
    double processorSeconds = 0;
    long peakKilobytes = 0;
};

// Runs `arguments` in `directory` and waits at most `limit`; a program that is not done by
// then is killed (status -1).
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                      std::chrono::seconds limit);

}  // namespace kwikup::testing
