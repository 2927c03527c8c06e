/*
 * Provides the other sides of the delivery tests and the means to start a program and measure it.
 * Relay and StandInMailbox each open their listening socket in the constructor and serve it from a
 * thread of their own; their destructors join the thread before they close the socket. Relay
 * passes bytes between kwikup and the mailbox and cuts, delays or drops some of them as planned.
 * runProgram starts a child process and collects its status, output and use of resources, and
 * storedMessages reads the mailbox's files back for comparison.
 */
#include "delivery/peer/Peers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwikup::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int listenOn(int port) {
    // Closed on exec, because runProgram forks while these sockets are open. A copy left in the
    // child would keep a connection alive after the test has closed its own end.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the next test bind the same port while connections of the one before are still winding
    // down.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

int connectTo(int port) {
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return -1;
    }
    return connection;
}

// Accepts one connection within `limit`, or gives -1.
int acceptWithin(int listener, std::chrono::milliseconds limit) {
    pollfd watched{listener, POLLIN, 0};
    // A timeout gives 0 and an error -1; both count as no connection.
    if (::poll(&watched, 1, static_cast<int>(limit.count())) <= 0) return -1;
    // An accepted socket does not take over the close-on-exec flag of its listener, so it is asked
    // for again.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

std::vector<std::pair<long long, std::string>> storedMessages(const fs::path& messageDirectory) {
    std::vector<std::pair<long long, std::string>> messages;
    for (const auto& entry : fs::recursive_directory_iterator(messageDirectory)) {
        const std::string name = entry.path().filename().string();
        // Other files and directories found on the way are passed over.
        if (!name.starts_with("m_") || !name.ends_with(".mes")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string crlf;
        const std::string raw = text.str();
        for (std::size_t at = 0; at < raw.size(); ++at) {
            // Adds a CR only where the LF has none: "a\nb\r\n" becomes "a\r\nb\r\n". The texts can
            // then be compared byte for byte with those of the upload.
            if (raw[at] == '\n' && (at == 0 || raw[at - 1] != '\r')) crlf += '\r';
            crlf += raw[at];
        }
        // stoll stops at the first character that is no digit, so "m_12.mes" gives 12.
        messages.emplace_back(std::stoll(name.substr(2)), crlf);
    }
    // Sorted by message number, since the directory is walked in no fixed order.
    std::sort(messages.begin(), messages.end());
    return messages;
}

bool sendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into a failed call, where a signal would end the whole test program.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

Relay::Relay(Plan plan) : Relay(std::move(plan), Loss{}, port) {}

Relay::Relay(Plan plan, Loss loss, int listenPort)
    : plan_(std::move(plan)), loss_(std::move(loss)), listener_(listenOn(listenPort)) {
    // The socket is already listening here, so a program started right after the constructor can
    // connect even before the thread runs.
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
    // run() looks at this flag between its short waits of 200 ms and 100 ms, so the join does not
    // take long. The socket is closed after it because the thread still uses it until then.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void Relay::run() {
    // One connection after another, as the runs of kwikup come; the cut happens once.
    while (!stop_) {
        const int client = acceptWithin(listener_, 200ms);
        if (client < 0) continue;
        const int mailbox = connectTo(mailboxPort);
        // These counters start anew with each connection, while cut_ and dropped_ belong to the
        // relay and last across connections.
        int seen = 0;
        int seenInAnswers = 0;
        // The line of the mailbox's bytes being forwarded, and how far past `dropAfter`.
        std::string line;
        // -1 means that the line named by loss_.after has not been seen yet.
        int linesAfter = -1;
        bool withholding = false;
        // If the mailbox cannot be reached, the loop is skipped and the client is closed at once.
        bool open = mailbox >= 0;
        while (open && !stop_) {
            pollfd watched[2] = {{client, POLLIN, 0}, {mailbox, POLLIN, 0}};
            if (::poll(watched, 2, 100) <= 0) continue;
            char buffer[65536];
            if (watched[0].revents) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                std::string bytes(buffer, static_cast<std::size_t>(got));
                // After the cut nothing is searched for any more. Before it, one read counts as
                // one sighting at most, however often the marker occurs in it.
                const std::size_t at = cut_ ? std::string::npos : bytes.find(plan_.marker);
                if (at != std::string::npos && !plan_.marker.empty() && ++seen == plan_.occurrence) {
                    // The stall comes before the bytes are passed on, so the mailbox waits as
                    // well.
                    std::this_thread::sleep_for(plan_.stall);
                    if (plan_.cut == Cut::before) {
                        sendAll(mailbox, bytes.substr(0, at));
                        cut_ = true;
                        break;
                    }
                    if (plan_.cut == Cut::inside) {
                        // Half of the marker still goes out: of the 18 characters of " go_7+. 002
                        // of 003" the mailbox gets " go_7+. 0".
                        sendAll(mailbox, bytes.substr(0, at + plan_.marker.size() / 2));
                        cut_ = true;
                        break;
                    }
                    // The bytes with the marker are still forwarded below. The mailbox thus gets
                    // the whole message, and the connection ends when its next bytes arrive.
                    if (plan_.cut == Cut::afterAnswerWithheld) withholding = true;
                }
                if (!sendAll(mailbox, bytes)) break;
                toMailbox_ += static_cast<long long>(bytes.size());
            }
            if (watched[1].revents) {
                const ssize_t got = ::recv(mailbox, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                // The answer has been read but is thrown away, so the client never learns of it.
                if (withholding) {
                    cut_ = true;
                    break;
                }
                std::string bytes(buffer, static_cast<std::size_t>(got));
                if (plan_.cut == Cut::insideAnswer && !cut_) {
                    const std::size_t at = bytes.find(plan_.marker);
                    if (at != std::string::npos && ++seenInAnswers == plan_.occurrence) {
                        sendAll(client, bytes.substr(0, at + plan_.marker.size() / 2));
                        cut_ = true;
                        break;
                    }
                }
                if (loss_.dropCount > 0 && dropped_ < loss_.dropCount) {
                    std::string kept;
                    for (const char byte : bytes) {
                        const bool dropping = linesAfter >= loss_.dropFrom && linesAfter < loss_.dropFrom + loss_.dropCount;
                        if (!dropping) {
                            kept += byte;
                            line += byte;
                        }
                        if (byte != '\n') continue;
                        // Counted at the line end, so a line split over two reads is dropped whole
                        // and counted once.
                        if (dropping) ++dropped_;
                        if (linesAfter >= 0) {
                            ++linesAfter;
                        } else if (line.find(loss_.after) != std::string::npos) {
                            // The line that follows it is line 1.
                            linesAfter = 1;
                        }
                        line.clear();
                    }
                    bytes = kept;
                }
                if (!sendAll(client, bytes)) break;
                // Only what was really passed on is counted, without the dropped lines.
                fromMailbox_ += static_cast<long long>(bytes.size());
            }
        }
        ::close(client);
        if (mailbox >= 0) ::close(mailbox);
    }
}

StandInMailbox::StandInMailbox(std::function<void(int connection)> serve) : listener_(listenOn(port)) {
    thread_ = std::thread([this, serve = std::move(serve)] {
        // Serves a single connection. If none comes, the thread gives up after 30 s, and the
        // destructor waits for it until then.
        const int connection = acceptWithin(listener_, 30s);
        if (connection < 0) return;
        serve(connection);
        ::close(connection);
    });
}

StandInMailbox::~StandInMailbox() {
    thread_.join();
    ::close(listener_);
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const fs::path& directory, std::chrono::seconds limit) {
    ProgramRun run;
    // Output goes to files rather than pipes, so a program that writes a lot cannot block while
    // nobody reads.
    const fs::path output = directory / ".run-output";
    const fs::path errors = directory / ".run-errors";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves with _exit, so it does not run the exit handlers or flush the buffers
        // it copied from the test program. 126 stands for a failed chdir, 127 for a failed start.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    const auto end = start + limit;
    bool ended = false;
    while (std::chrono::steady_clock::now() < end) {
        // Looks every 20 ms without blocking, so that the limit can be enforced; wait4 also hands
        // over the child's use of resources.
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Past the limit the child is killed and then waited for, so that no zombie stays behind.
    // run.status keeps its initial value, which tells this case from a real exit.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
    } else {
        // A signal is added to 128: SIGSEGV, which is 11, gives 139.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User and system time together, with the microseconds added as a fraction.
    run.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives this value in kilobytes.
    run.peakKilobytes = usage.ru_maxrss;
    auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    run.output = read(output);
    run.errors = read(errors);
    // Removed once read, so that a test listing the directory sees only the files of the program
    // itself.
    fs::remove(output);
    fs::remove(errors);
    return run;
}

}  // namespace kwikup::testing
