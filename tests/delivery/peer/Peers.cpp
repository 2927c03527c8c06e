#include "delivery/peer/Peers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwikup::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

int listenOn(int port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    if (::poll(&watched, 1, static_cast<int>(limit.count())) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Starts `arguments` with `input` on its standard input and its output into `log`.
pid_t startProgram(const std::vector<std::string>& arguments, const fs::path& directory, const std::string& environment,
                   int input, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(input, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    if (!environment.empty()) ::setenv("FBBCONF", environment.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

bool enterPrivateNetwork(std::string& why) {
    static bool entered = false;
    static std::string reason;
    if (entered || !reason.empty()) {
        why = reason;
        return entered;
    }
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        reason = std::string("no private network namespace: ") + std::strerror(errno);
        why = reason;
        return false;
    }
    // Mounts made here stay here.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    const bool up = ::ioctl(socket, SIOCSIFFLAGS, &request) == 0;
    ::close(socket);
    if (!up) {
        reason = std::string("the loopback does not come up: ") + std::strerror(errno);
        why = reason;
        return false;
    }
    entered = true;
    return true;
}

F6fbbMailbox::F6fbbMailbox(const fs::path& directory, std::size_t messageDiskBytes) : directory_(directory) {
    const fs::path data = directory / "data";
    const fs::path configuration = directory / "conf";
    fs::create_directories(configuration / "lang");
    fs::create_directories(data / "mail");
    if (messageDiskBytes > 0) {
        const std::string options = "size=" + std::to_string(messageDiskBytes);
        if (::mount("tmpfs", (data / "mail").c_str(), "tmpfs", 0, options.c_str()) != 0) {
            problem_ = std::string("no small disk for the messages: ") + std::strerror(errno);
            return;
        }
    }
    for (const char* name : {"binmail", "oldmail", "log", "sat", "wp", "docs", "fbbdos/yapp"}) fs::create_directories(data / name);
    for (int number = 0; number < 10; ++number) {
        fs::create_directories(data / "mail" / ("mail" + std::to_string(number)));
        fs::create_directories(data / "binmail" / ("mail" + std::to_string(number)));
    }
    const fs::path package = "/etc/ax25/fbb";
    for (const char* name : {"english.txt", "english.hlp", "english.inf"})
        fs::copy_file(package / "lang" / name, configuration / "lang" / name);
    for (const char* name : {"bbs.sys", "cron.sys", "protect.sys", "redist.sys", "reject.sys", "swapp.sys", "themes.sys"})
        fs::copy_file(package / name, configuration / name);
    writeFile(configuration / "langue.sys", "1 1 1\nENGLISH\n");
    writeFile(configuration / "forward.sys", "");
    writeFile(configuration / "passwd.sys", "sysoppw\n127.0.0.1 +\n");
    writeFile(configuration / "port.sys", "# FBB port.sys\n  1      1\n 1   9         0           " +
                                              std::to_string(port) + "\n  0   0    0   0        0     0     0     0      00/01   ----  File-fwd.\n  1   4    1   " +
                                              std::to_string(port) + "  250   2     2     10     15/15   TUY   Telnet\n");
    const std::string d = data.string();
    const std::string c = configuration.string();
    const std::string programs = "/usr/lib/x86_64-linux-gnu/fbb";
    writeFile(configuration / "fbb.conf",
              "version = FBB7.0.11\ncallsign = DB0TST.#TST.DEU.EU\nssid = 0\nqraloc = JO62QM\ncity = Test\nname = Sysop\n"
              "sysop = DB0TST\ndata = " + d + "\nconfig = " + c + "\nmessages = " + d + "/mail\ncompressed = " + d +
              "/binmail\nfbbdos = *,*," + d + "/fbbdos,*,*,*,*,*\nyapp = " + d + "/fbbdos/yapp\ndocs = " + d +
              "/docs\npg = " + programs + "/pg\nfdir = " + programs + "/filter\nsdir = " + programs +
              "/server\ntdir = " + programs + "/tool\nimport = " + d + "/mail/mail.in\nlogs = OK\ntest = NO\n"
              "askinfo = OK\nmask = 3616\nsecurity = 0 4 59\nwarning = 255\nhousekeeping = 2\ntimeout = 10 20\n"
              "localtime = 0\nmaxbids = 30000\nlifetime = 30\nzipcode = 00000\n");
    const std::string conf = (configuration / "fbb.conf").string();
    // The first start makes the data files, a Y for each question, and ends.
    const fs::path answers = directory / "answers";
    std::string lines;
    for (int count = 0; count < 5000; ++count) lines += "Y\n";
    writeFile(answers, lines);
    const int input = ::open(answers.c_str(), O_RDONLY | O_CLOEXEC);
    // Its questions, which it asks again for ever at the end of its input, go nowhere.
    const pid_t setup = startProgram({"xfbbd", "-i"}, data, conf, input, "/dev/null");
    int status = 0;
    if (!waitForEnd(setup, 30s, status)) {
        ::kill(setup, SIGKILL);
        waitForEnd(setup, 5s, status);
        problem_ = "xfbbd -i did not end";
        ::close(input);
        return;
    }
    ::close(input);
    if (messageDiskBytes > 0) {
        // What is left of the small disk is filled.
        std::ofstream filler(data / "mail" / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    }
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = startProgram({"xfbbd"}, data, conf, none, directory / "xfbbd.log");
    ::close(none);
    for (int tries = 0; tries < 100; ++tries) {
        const int probe = connectTo(port);
        if (probe >= 0) {
            ::close(probe);
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    problem_ = "xfbbd does not listen on its port";
}

F6fbbMailbox::~F6fbbMailbox() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        if (!waitForEnd(pid_, 5s, status)) {
            ::kill(pid_, SIGKILL);
            waitForEnd(pid_, 5s, status);
        }
    }
    ::umount2((directory_ / "data" / "mail").c_str(), MNT_DETACH);
}

std::vector<std::pair<long long, std::string>> F6fbbMailbox::storedMessages() const {
    std::vector<std::pair<long long, std::string>> messages;
    for (const auto& entry : fs::recursive_directory_iterator(directory_ / "data" / "mail")) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("m_") || !name.ends_with(".mes")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string crlf;
        const std::string raw = text.str();
        for (std::size_t at = 0; at < raw.size(); ++at) {
            if (raw[at] == '\n' && (at == 0 || raw[at - 1] != '\r')) crlf += '\r';
            crlf += raw[at];
        }
        messages.emplace_back(std::stoll(name.substr(2)), crlf);
    }
    std::sort(messages.begin(), messages.end());
    return messages;
}

bool sendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

Relay::Relay(Plan plan) : plan_(std::move(plan)), listener_(listenOn(port)) {
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void Relay::run() {
    // One connection after another, as the runs of kwikup come; the cut happens once.
    while (!stop_) {
        const int client = acceptWithin(listener_, 200ms);
        if (client < 0) continue;
        const int mailbox = connectTo(F6fbbMailbox::port);
        std::string fromClient;
        int seen = 0;
        bool withholding = false;
        bool open = mailbox >= 0;
        while (open && !stop_) {
            pollfd watched[2] = {{client, POLLIN, 0}, {mailbox, POLLIN, 0}};
            if (::poll(watched, 2, 100) <= 0) continue;
            char buffer[65536];
            if (watched[0].revents) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                std::string bytes(buffer, static_cast<std::size_t>(got));
                const std::size_t at = cut_ ? std::string::npos : bytes.find(plan_.marker);
                if (at != std::string::npos && !plan_.marker.empty() && ++seen == plan_.occurrence) {
                    std::this_thread::sleep_for(plan_.stall);
                    if (plan_.cut == Cut::before) {
                        sendAll(mailbox, bytes.substr(0, at));
                        cut_ = true;
                        break;
                    }
                    if (plan_.cut == Cut::inside) {
                        sendAll(mailbox, bytes.substr(0, at + plan_.marker.size() / 2));
                        cut_ = true;
                        break;
                    }
                    if (plan_.cut == Cut::afterAnswerWithheld) withholding = true;
                }
                if (!sendAll(mailbox, bytes)) break;
            }
            if (watched[1].revents) {
                const ssize_t got = ::recv(mailbox, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                if (withholding) {
                    cut_ = true;
                    break;
                }
                if (!sendAll(client, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
            }
        }
        ::close(client);
        if (mailbox >= 0) ::close(mailbox);
    }
}

StandInMailbox::StandInMailbox(std::function<void(int connection)> serve) : listener_(listenOn(port)) {
    thread_ = std::thread([this, serve = std::move(serve)] {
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
    const fs::path output = directory / ".run-output";
    const fs::path errors = directory / ".run-errors";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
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
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
    } else {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKilobytes = usage.ru_maxrss;
    auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    run.output = read(output);
    run.errors = read(errors);
    fs::remove(output);
    fs::remove(errors);
    return run;
}

}  // namespace kwikup::testing
