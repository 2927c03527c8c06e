/*
 * Sets up and runs one xfbbd per FbbMailbox inside the private namespaces that
 * enterPrivateNamespaces made earlier. The constructor writes the configuration, lets xfbbd -i
 * build its data files, optionally mounts a full message directory, starts the daemon, and then
 * registers stations through the console and restarts. Each step relies on the files or the
 * process left by the one before, so their order matters. The members process and mounted record
 * what has to be undone, and stop() works from them alone, whether it is called by a test, by the
 * destructor or after a failed start.
 */
#include "fbb/FbbMailbox.h"

#include "fbb/Dialogue.h"
#include "support/TemporaryRoot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwikup::mailbox {

namespace fs = std::filesystem;

namespace {

// The one record for the whole process: enterPrivateNamespaces fills it in and privateNamespaces
// reads it. As a local static it exists from its first use, whatever the order in which other
// globals are set up.
Namespaces& namespacesMade() {
    static Namespaces made;
    return made;
}

// The package's program directories, which fbb.conf names.
const std::string packageDirectory = "/usr/lib/x86_64-linux-gnu/fbb";
const std::string languageDirectory = "/etc/ax25/fbb/lang";
// Only the sysop console (xfbbC) uses it, inside the private network.
const std::string consolePassword = "console-only";
// startDaemon waits for this port as well as the telnet port, because the console is started as
// soon as the daemon counts as ready.
constexpr int consolePort = 3286;

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    // The flush brings out errors of buffered writes, such as a full disk, which the stream's
    // destructor would swallow.
    if (!file.flush()) throw MailboxFailure("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so log() is empty before the first
    // start.
    return {std::istreambuf_iterator<char>(file), {}};
}

// Whether a TCP port listens in this process's network (the private one).
bool listens(int port) {
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    // The first line of the table holds column titles.
    std::getline(table, line);
    // The table gives ports as four hexadecimal digits after a colon: 3286 becomes ":0CD6", which
    // is compared with the last five characters of the local address.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // 0A is the listening state; an open connection on the same local port has another state
        // and does not count.
        if (local.size() > 5 && local.substr(local.size() - 5) == wanted && state == "0A") return true;
    }
    return false;
}

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The end of the output is kept because that is where a failure shows; a cut text is marked by
// leading dots.
std::string lastLines(const std::string& text, std::size_t characters = 1500) {
    return text.size() <= characters ? text : "..." + text.substr(text.size() - characters);
}

}  // namespace

// Each step that fails leaves its reason in problem and returns with made still false; made turns
// true only after the last step. The FbbMailbox constructor later reports that reason.
Namespaces enterPrivateNamespaces() {
    Namespaces& made = namespacesMade();
    // The new mount namespace starts as a copy that may still share mount events with the old one,
    // which is why the whole tree is made private right afterwards.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        made.problem = std::string("the mailbox tests need a private network and mount namespace (as root, as on "
                                   "CI), and unshare(CLONE_NEWNET | CLONE_NEWNS) failed: ") +
                       std::strerror(errno);
        return made;
    }
    // Mounts made here stay here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        made.problem = std::string("cannot make the test's mounts private: ") + std::strerror(errno);
        return made;
    }
    // A new network namespace starts with its loopback down, and until it is up nothing could
    // reach 127.0.0.1. The socket carries no data; it is only a handle for the ioctl calls.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and the two bits added to them, so the other flags of the interface
    // are kept; the comma expression sets the bits just before the second ioctl.
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP | IFF_RUNNING, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    // Saved at once, since close may change errno before the message is built.
    const int error = errno;
    if (control >= 0) ::close(control);
    if (!up) {
        made.problem = std::string("cannot bring up loopback in the private network: ") + std::strerror(error);
        return made;
    }
    made.made = true;
    return made;
}

const Namespaces& privateNamespaces() { return namespacesMade(); }

// All checks of the surroundings and the options come before the first file is written, so a
// refused mailbox leaves nothing on disk.
FbbMailbox::FbbMailbox(MailboxOptions chosen) : options(std::move(chosen)) {
    if (!privateNamespaces().made)
        throw MailboxFailure(privateNamespaces().problem.empty()
                                 ? "the mailbox runs only in a private network namespace, and the test program made none"
                                 : privateNamespaces().problem);
    if (!fs::exists("/usr/sbin/xfbbd"))
        throw MailboxFailure("xfbbd is missing: tools/setup-debian --tests installs Debian's fbb");
    // Counts the stations with the telnet right; read-only stations may be added in any number.
    const auto withPassword = std::count_if(options.stations.begin(), options.stations.end(),
                                            [](const MailboxStation& station) { return !station.readOnly; });
    if (options.askPasswords && withPassword > 1)
        throw MailboxFailure("a mailbox that asks for passwords takes one station with the telnet right");
    for (const MailboxStation& station : options.stations)
        if (options.askPasswords && !station.readOnly && station.password.empty())
            throw MailboxFailure("a mailbox that asks for passwords needs one for " + station.callSign);
    const auto begin = std::chrono::steady_clock::now();
    try {
        writeConfiguration();
        makeDataFiles();
        if (options.fullMessageDirectory) mountFullMessageDirectory();
        startDaemon();
        // Without stations there is no console visit and no restart, and the first start is the
        // final one.
        if (!options.stations.empty()) {
            // The sysop's own first visit ends before the stations are made, and xfbbd
            // starts anew from its user file once they are.
            registerStations({});
            registerStations(options.stations);
            restart();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the daemon and
        // the mount have to be undone here.
        stop();
        throw;
    }
    started = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
}

FbbMailbox::~FbbMailbox() { stop(); }

fs::path FbbMailbox::messageDirectory() const { return options.directory / "data" / "mail"; }

std::string FbbMailbox::log() const { return readFile(options.directory / "xfbbd.log"); }

void FbbMailbox::writeConfiguration() const {
    const fs::path& top = options.directory;
    const fs::path data = top / "data";
    const fs::path config = top / "config";
    // Makes mail0 to mail9 under both mail and binmail, twenty directories in all; the missing
    // parents, options.directory among them, are made along the way.
    for (const char* tree : {"mail", "binmail"})
        for (int n = 0; n <= 9; ++n) fs::create_directories(data / tree / ("mail" + std::to_string(n)));
    for (const char* directory : {"oldmail", "log", "sat", "wp", "docs", "fbbdos/yapp"})
        fs::create_directories(data / directory);
    fs::create_directories(config / "lang");
    for (const char* text : {"english.txt", "english.hlp", "english.inf"})
        fs::copy_file(fs::path(languageDirectory) / text, config / "lang" / text, fs::copy_options::overwrite_existing);

    const std::string call = options.mailboxCall;
    // Apart from the paths and the call sign, only askinfo varies here: it is NO when passwords
    // are asked and OK otherwise, in step with the loopback line in passwd.sys.
    std::ostringstream conf;
    conf << "version = FBB7.0.11\n"
         << "callsign = " << call << ".#TST.DEU.EU\n"
         << "ssid = 0\nqraloc = JO40HD\ncity = Testing\nname = Sysop\n"
         << "sysop = " << call << "\n"
         << "data = " << data.string() << "\n"
         << "config = " << config.string() << "\n"
         << "messages = " << (data / "mail").string() << "\n"
         << "compressed = " << (data / "binmail").string() << "\n"
         << "fbbdos = *,*," << (data / "fbbdos").string() << ",*,*,*,*,*\n"
         << "yapp = " << (data / "fbbdos/yapp").string() << "\n"
         << "docs = " << (data / "docs").string() << "\n"
         << "pg = " << packageDirectory << "/pg\n"
         << "fdir = " << packageDirectory << "/filter\n"
         << "sdir = " << packageDirectory << "/server\n"
         << "tdir = " << packageDirectory << "/tool\n"
         << "import = " << (data / "mail/mail.in").string() << "\n"
         << "logs = OK\ntest = NO\nfbbfwd = OK 160\nfbbcomp = OK 3\naskinfo = " << (options.askPasswords ? "NO" : "OK") << "\nmask = 3616\n"
         << "security = 0 4 59\nwarning = 255\nhousekeeping = 2\ntimeout = 10 20\nmaxdownload = 0 0\n"
         << "localtime = 0\nbeacon = 8\nscroll = 1500 1500 1500\nfwdheader = [$c] $$:$R\nmaxbids = 30000\n"
         << "lifetime = 30\nzipcode = 00000\n";
    writeFile(top / "fbb.conf", conf.str());

    writeFile(config / "bbs.sys", "01 " + call + "\n");
    writeFile(config / "langue.sys", "1 1 1\nENGLISH\n");
    writeFile(config / "redist.sys", "LOCBBS=" + call + "\nMAIL_SYSOP=NO\n");
    for (const char* empty : {"cron.sys", "forward.sys", "protect.sys", "reject.sys", "swapp.sys", "themes.sys"})
        writeFile(config / empty, "");
    // The first line is the sysop's password; "127.0.0.1 +" lets loopback in unasked.
    writeFile(config / "passwd.sys", consolePassword + "\n" + (options.askPasswords ? "" : "127.0.0.1 +\n"));
    // One telnet port (its TCP port in hexadecimal) with four channels, in user mode.
    char port[8];
    // The default port 6300 becomes "189C".
    std::snprintf(port, sizeof port, "%04X", options.port);
    writeFile(config / "port.sys", std::string("# ports TNCs\n 1 1\n 1 9 ") + port +
                                       " 0\n 0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n"
                                       " 1 4 1 0 250 2 1 10 00/60 TUY Telnet\n");
}

// xfbbd -i makes the data files, asking "(Y/N) ?" for each: it reads the answer with one
// read of its standard input, so each "Y" is sent only when asked.
void FbbMailbox::makeDataFiles() const {
    const fs::path data = options.directory / "data";
    Child init = startChild({"/usr/sbin/xfbbd", "-i"}, data.string(),
                            {"FBBCONF=" + (options.directory / "fbb.conf").string()});
    // The names are those of the child, so its output is what this side reads and its input is
    // what this side writes.
    Dialogue dialogue(init.output, init.input);
    std::string transcript;
    const auto end = std::chrono::steady_clock::now() + 20s;
    int status = -1;
    while (std::chrono::steady_clock::now() < end) {
        const bool asked = dialogue.waitForText("(Y/N) ?", 200ms);
        // Taking the text also removes the question just seen; otherwise the next round would find
        // it again and send a second "Y" too early.
        transcript += dialogue.take();
        if (asked) dialogue.send("Y\n");
        // Looks once without waiting. Any value but -1 means that the child has ended and been
        // reaped, so the status must be kept for the check below.
        status = waitForChild(init.pid, 0ms);
        if (status != -1 || dialogue.closed()) break;
    }
    // The output can close slightly before the process ends, so it gets two more seconds to
    // deliver its status.
    if (status == -1) status = waitForChild(init.pid, 2s);
    ::close(init.input);
    ::close(init.output);
    // Still running: the child is ended before the exception leaves, and the transcript is kept
    // next to the other files for reading later.
    if (status == -1) {
        endChild(init.pid);
        writeFile(options.directory / "xfbbd-init.log", transcript);
        throw MailboxFailure("xfbbd -i did not finish its set-up within 20 s:\n" + lastLines(transcript));
    }
    // It ends with status 2 once the set-up is good.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 2)
        throw MailboxFailure("xfbbd -i failed:\n" + lastLines(transcript));
}

void FbbMailbox::mountFullMessageDirectory() {
    const fs::path messages = messageDirectory();
    if (::mount("tmpfs", messages.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        throw MailboxFailure("cannot mount a tmpfs on " + messages.string() + ": " + std::strerror(errno));
    // Set directly after the mount, so that stop() unmounts it even if a later line here throws.
    mounted = true;
    // The empty tmpfs hides the directories that writeConfiguration made at this place, so they
    // are made again on top of it.
    for (int n = 0; n <= 9; ++n) fs::create_directories(messages / ("mail" + std::to_string(n)));
    const int filler = ::open((messages / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (filler < 0) throw MailboxFailure("cannot fill " + messages.string());
    const std::string block(4096, '\0');
    // Ends at the first write that stores nothing. With 64 KiB in all there is room for at most
    // sixteen of these blocks, so the loop is short.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
}

// Unlike startChild, this sends the output to a file, so the daemon cannot block on a pipe that
// nobody reads. Returns once both ports listen and throws if the daemon ends or stays silent for
// 20 s.
void FbbMailbox::startDaemon() {
    const fs::path data = options.directory / "data";
    const std::string logPath = (options.directory / "xfbbd.log").string();
    const std::string conf = "FBBCONF=" + (options.directory / "fbb.conf").string();
    const pid_t parent = ::getpid();
    process = ::fork();
    if (process < 0) throw MailboxFailure("cannot start xfbbd");
    if (process == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Covers a parent that died between fork and prctl.
        if (::getppid() != parent) ::_exit(127);
        const int nothing = ::open("/dev/null", O_RDONLY);
        // The log is emptied at each start, so after a restart log() shows only the output of the
        // new process.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (nothing < 0 || log < 0 || ::chdir(data.c_str()) != 0) ::_exit(127);
        ::dup2(nothing, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::putenv(const_cast<char*>(conf.c_str()));
        ::execl("/usr/sbin/xfbbd", "xfbbd", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool ended = false;
    const bool ready = waitUntil(
        [&] {
            // This check also reaps a daemon that has ended, so waiting stops at once instead of
            // running to the limit.
            ended = waitForChild(process, 0ms) != -1;
            return ended || (listens(options.port) && listens(consolePort));
        },
        20s);
    if (ended) {
        // The process is already reaped and its number may be given to another one, so stop() must
        // not signal it.
        process = -1;
        throw MailboxFailure("xfbbd ended at its start:\n" + lastLines(log()));
    }
    // Here process stays set, since the daemon still runs; stop() ends it, from the constructor's
    // catch block or from the destructor.
    if (!ready) throw MailboxFailure("xfbbd's telnet port did not listen within 20 s:\n" + lastLines(log()));
}

// Registers the stations through the sysop console (xfbbC -c): EU CALL creates the station;
// M gives it the telnet right, W its password.
void FbbMailbox::registerStations(const std::vector<MailboxStation>& stations) const {
    // Needs a listening daemon. An empty list is a valid call: it logs in, answers the first-login
    // questions if they come, and leaves again.
    Child console = startChild({"/usr/sbin/xfbbC", "-c", "-r", "-h", "127.0.0.1", "-i", options.mailboxCall, "-w",
                                consolePassword},
                               options.directory.string(), {});
    Dialogue dialogue(console.output, console.input);
    std::string transcript;
    // Always ends in a throw, so the callers below go on without checking a result. It saves the
    // transcript, closes both pipes and ends the console first, as nothing else would do so.
    const auto fail = [&](const std::string& step) {
        transcript += dialogue.take();
        writeFile(options.directory / "console.log", transcript);
        ::close(console.input);
        ::close(console.output);
        endChild(console.pid);
        throw MailboxFailure("the sysop console failed at " + step + ":\n" + lastLines(transcript));
    };
    // The prompt has to be the very end of the text; a ">" in the middle of a line does not count.
    const auto atPrompt = [](const std::string& seen) {
        return seen.size() >= 2 && seen.compare(seen.size() - 2, 2, ">\n") == 0;
    };
    // The sysop's own first login asks for a name, a town, a home mailbox and a ZIP code.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Each round waits for either the command prompt or a question that ends in a colon. A
    // question is answered and the loop goes on; the prompt ends it. On a later visit the prompt
    // can come at once, and then nothing is answered.
    for (;;) {
        if (std::chrono::steady_clock::now() >= end) fail("its start");
        if (!dialogue.waitFor(
                [&](const std::string& seen) {
                    return atPrompt(seen) || (seen.size() >= 1 && seen.back() == ':');
                },
                5s))
            fail("its start");
        const std::string seen = dialogue.take();
        transcript += seen;
        if (atPrompt(seen)) break;
        // The home mailbox must be a call sign; every other question gets "Test".
        const bool home = seen.find("HomeBBS") != std::string::npos;
        dialogue.send((home ? options.mailboxCall : std::string("Test")) + "\n");
    }
    // Sends one line and waits for the answer that shows it was taken in. The take() at the end
    // clears that answer, so the next step cannot mistake the old prompt for its own.
    const auto ask = [&](const std::string& line, const std::function<bool(const std::string&)>& done,
                         const std::string& step) {
        dialogue.send(line + "\n");
        if (!dialogue.waitFor(done, 5s)) fail(step);
        transcript += dialogue.take();
    };
    // This text is the end of the edit menu, which comes back after each change; it differs from
    // the plain command prompt that atPrompt looks for.
    const auto editPrompt = [](const std::string& seen) { return seen.find("zip code. >") != std::string::npos; };
    for (const MailboxStation& station : stations) {
        ask("EU " + station.callSign,
            [](const std::string& seen) { return seen.find("(Y/N) ?") != std::string::npos; },
            "EU " + station.callSign);
        ask("Y", editPrompt, "creating " + station.callSign);
        // Leaving out M is all that makes a station read-only; its name, home mailbox and ZIP code
        // are set like the others'.
        if (!station.readOnly) ask("M", editPrompt, "the telnet right of " + station.callSign);
        if (!station.password.empty()) ask("W " + station.password, editPrompt, "the password of " + station.callSign);
        ask("N Tester", editPrompt, "the name of " + station.callSign);
        ask("H " + options.mailboxCall, editPrompt, "the home mailbox of " + station.callSign);
        ask("Z 00000", editPrompt, "the ZIP code of " + station.callSign);
        // The empty line leaves the edit menu, so the wait is for the command prompt again, where
        // the next EU can be given.
        ask("", atPrompt, "the end of editing " + station.callSign);
    }
    dialogue.send("B\n");
    // The condition is never true on purpose: the wait gathers the farewell text until the console
    // closes its output or two seconds have passed.
    dialogue.waitFor([](const std::string&) { return false; }, 2s);
    transcript += dialogue.take();
    writeFile(options.directory / "console.log", transcript);
    ::close(console.input);
    ::close(console.output);
    endChild(console.pid, 1s);
}

// Configuration, data files and a mounted message directory stay as they are; only the process is
// replaced. Like the first start it can throw, and it returns when the ports listen again.
void FbbMailbox::restart() {
    endChild(process);
    process = -1;
    startDaemon();
}

// Can be called repeatedly, since each part resets its own mark. The daemon goes first, so that it
// no longer uses the message directory when that is unmounted.
void FbbMailbox::stop() {
    if (process > 0) {
        endChild(process);
        process = -1;
    }
    if (mounted) {
        ::umount2(messageDirectory().c_str(), MNT_DETACH);
        mounted = false;
    }
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    // The process id keeps test programs that run side by side apart, and the counter keeps the
    // directories of one program apart: with process id 4242, the default prefix gives
    // "kwikup-mailbox-4242-0" and then "kwikup-mailbox-4242-1".
    static std::atomic<int> count{0};
    directory = kwikup::testing::temporaryRoot() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    // An earlier process with the same id may have left a directory of this name behind.
    fs::remove_all(directory);
    fs::create_directories(directory);
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code remove_all reports failure through it instead of throwing a filesystem
    // error, which must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

}  // namespace kwikup::mailbox
