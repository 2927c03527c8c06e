#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

// A real packet mailbox for the tests: Debian's F6FBB (xfbbd), configured from scratch in a
// scratch directory and reached over telnet on loopback.
//
//   enterPrivateNamespaces()   once, at the start of the test program's main, before any
//                              thread or child exists: from then on this process and every
//                              process it starts (xfbbd, kwikup, its interpreter) see a
//                              network of their own with loopback alone, and mounts of their
//                              own. Needs root (CI runs as root).
//   FbbMailbox mailbox({directory, stations, ...});
//                              writes fbb.conf and the .sys files below `directory`, lets
//                              xfbbd make its data files, starts xfbbd and waits until its
//                              telnet port listens; the stations are registered through the
//                              sysop console, with a name, home mailbox and ZIP code (only
//                              the town is asked at their first login). xfbbd reads FBBCONF=directory/fbb.conf and writes
//                              nothing outside `directory`. Throws MailboxFailure, whose text
//                              says which step failed and what xfbbd printed.
//   mailbox.stop()             ends xfbbd by its process id (also done on destruction).
//
// Every wait is bounded. xfbbd dies with the test process (parent-death signal), and a
// tmpfs mounted for it lives in the test's private mount namespace, so a crashed test leaves
// neither behind.
namespace kwikup::mailbox {

struct MailboxFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether this process has made its private namespaces, and if not, why not.
struct Namespaces {
    bool made = false;
    std::string problem;
};
Namespaces enterPrivateNamespaces();
// What the call above answered (made = false before it was called).
const Namespaces& privateNamespaces();

// A station the mailbox knows before the test logs in.
struct MailboxStation {
    std::string callSign;
    // The telnet password the mailbox asks for, when it asks (askPasswords); it takes it in
    // any letter case. A mailbox that asks needs one for each station with the telnet right.
    std::string password;
    // Registered without the telnet right: the mailbox offers it read-only access ("Login in
    // read-only mode ... Go on anyway (Y/N) ?").
    bool readOnly = false;
};

struct MailboxOptions {
    // A scratch directory of the test's own; made if missing. The test removes it (after
    // the mailbox has stopped).
    std::filesystem::path directory;
    // The mailbox's own call sign.
    std::string mailboxCall = "DB0TST";
    // The telnet port (in the private namespace, so any test may use the same).
    int port = 6300;
    // false: every station on loopback gets in without a password, known or not ("127.0.0.1
    // +" in passwd.sys); new call signs are asked the four first-login questions.
    // true: only the `stations` get in, each with its password; others are "Unregistered".
    // Measured on xfbbd 7.0.11 with stations made on its console: its password check is
    // unreliable (the right password is sometimes refused, and once a station is in, any
    // is taken); what holds is that others are kept out, and that a station without the
    // telnet right is offered read-only access. One station with the telnet right.
    bool askPasswords = false;
    std::vector<MailboxStation> stations;
    // The mailbox's message directory is a small tmpfs, filled up before xfbbd starts: the
    // mailbox still acknowledges every message, and stores it empty.
    bool fullMessageDirectory = false;
};

class FbbMailbox {
public:
    explicit FbbMailbox(MailboxOptions options);
    ~FbbMailbox();
    FbbMailbox(const FbbMailbox&) = delete;
    FbbMailbox& operator=(const FbbMailbox&) = delete;

    int port() const { return options.port; }
    pid_t pid() const { return process; }
    const std::string& mailboxCall() const { return options.mailboxCall; }
    // Where xfbbd keeps the messages (mail0 ... mail9 below it).
    std::filesystem::path messageDirectory() const;
    // What xfbbd has printed so far.
    std::string log() const;
    // How long the start took, from the first file written until the port listened.
    std::chrono::milliseconds startTime() const { return started; }

    // Ends xfbbd (SIGTERM, then SIGKILL after a bounded wait) and unmounts what was mounted.
    void stop();
    // Ends xfbbd and starts it again on the same files (about a second).
    void restart();

private:
    void writeConfiguration() const;
    void makeDataFiles() const;
    void mountFullMessageDirectory();
    void startDaemon();
    void registerStations(const std::vector<MailboxStation>& stations) const;

    MailboxOptions options;
    pid_t process = -1;
    bool mounted = false;
    std::chrono::milliseconds started{0};
};

// A fresh directory below the tests' temporary root, removed with all it holds.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix = "kwikup-mailbox");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return directory; }

private:
    std::filesystem::path directory;
};

}  // namespace kwikup::mailbox
