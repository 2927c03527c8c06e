/*
 * Runs a virtual X server for tests, starts programs on it, types into them with xdotool and reads
 * the screen back as pixels from xwd dumps. The constructor starts Xvfb and learns the display
 * number through a pipe; programs and tools then get that number in DISPLAY. If no display comes
 * up, whyNot says why and there is nothing to start programs on. The waiting methods take
 * screenshots again and again until one fits or the time is up. The destructor ends the programs
 * first and the server they draw on last.
 */
#include "emulators/XDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwikup::emulators {

namespace {

std::uint32_t bigEndianWord(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte keeps values from 0x80 up from being sign-extended over the
    // bytes already shifted in. The bytes 00 00 01 02 give 258.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

void endProcess(pid_t pid) {
    // To kill, 0 means the caller's own process group and -1 every process it may signal, so
    // neither may get through.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Gives the process 50 times 20 ms, about a second, to end by itself before SIGKILL; waitpid
    // also reaps it, so no zombie stays.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Gives an empty string when the pipe cannot be opened, and drops the exit status. Output is
// appended by length, so zero bytes in a dump survive.
std::string commandOutput(const std::string& commandLine) {
    std::string output;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

}  // namespace

// Gives nothing for a dump that is cut short or not in a 24 or 32 bit Z format, so a caller gets a
// whole picture or none.
std::optional<Screenshot> readXwd(const std::string& bytes) {
    constexpr std::size_t headerWords = 25;
    if (bytes.size() < headerWords * 4) return std::nullopt;
    const auto word = [&bytes](std::size_t index) { return bigEndianWord(bytes, index * 4); };
    const std::uint32_t headerSize = word(0);
    const std::uint32_t pixmapFormat = word(2);
    const std::uint32_t pixmapDepth = word(3);
    const auto width = static_cast<int>(word(4));
    const auto height = static_cast<int>(word(5));
    const std::uint32_t byteOrder = word(7);
    const std::uint32_t bitsPerPixel = word(11);
    const std::uint32_t bytesPerLine = word(12);
    const std::uint32_t colorMapEntries = word(19);
    constexpr std::uint32_t zPixmap = 2;
    if (pixmapFormat != zPixmap || pixmapDepth < 24 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return std::nullopt;
    // The colour map lies between header and pixels, 12 bytes an entry: a header of 104 bytes and
    // 256 entries put the first pixel at 3176.
    const std::size_t dataStart = headerSize + colorMapEntries * 12;
    if (bytes.size() < dataStart + static_cast<std::size_t>(height) * bytesPerLine) return std::nullopt;
    Screenshot shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(static_cast<std::size_t>(width * height));
    const std::size_t step = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        // Lines are bytesPerLine apart, not width times step, because they may be padded.
        const std::size_t line = dataStart + static_cast<std::size_t>(y) * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            // With the most significant byte first, the colours are the last three bytes of a
            // pixel: p[1], p[2] and p[3] for a step of 4, p[0] to p[2] for 3.
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + line + static_cast<std::size_t>(x) * step);
            // Least significant byte first is blue, green, red.
            shot.pixels.push_back(byteOrder == 0 ? Pixel{p[2], p[1], p[0]}
                                                 : Pixel{p[step - 3], p[step - 2], p[step - 1]});
        }
    }
    return shot;
}

// Only pixels inside the right and bottom edges count: an area 10 wide from x = 1020 on a 1024
// wide screen is judged by 4 columns. With no pixel left the share is 0.
double shareOf(const Screenshot& shot, const Area& area, const std::function<bool(const Pixel&)>& test) {
    long hits = 0;
    long all = 0;
    for (int y = area.top; y < area.top + area.height && y < shot.height; ++y) {
        for (int x = area.left; x < area.left + area.width && x < shot.width; ++x) {
            ++all;
            hits += test(shot.at(x, y)) ? 1 : 0;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(all);
}

// The name goes to the shell unquoted, so it must be a plain word.
bool programInstalled(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

VirtualDisplay::VirtualDisplay() {
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) {
        whyNot = "no pipe for Xvfb";
        return;
    }
    serverPid = ::fork();
    if (serverPid == 0) {
        ::close(numberPipe[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // Given -displayfd, Xvfb picks a free display itself and writes its number and a newline
        // to this descriptor once it is ready.
        const std::string fd = std::to_string(numberPipe[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        // Leaves without the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    ::close(numberPipe[1]);
    std::string number;
    pollfd p{numberPipe[0], POLLIN, 0};
    // Each poll waits up to ten seconds. If Xvfb cannot be run, its end of the pipe closes and
    // read gives 0, so the loop ends without the full wait.
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t n = ::read(numberPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(numberPipe[0]);
    if (number.find('\n') == std::string::npos) {
        whyNot = "Xvfb did not start a display";
        endProcess(serverPid);
        // Keeps the destructor from ending the same process again.
        serverPid = -1;
        return;
    }
    display = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
    for (pid_t pid : programs) endProcess(pid);
    endProcess(serverPid);
}

pid_t VirtualDisplay::start(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        for (const std::string& variable : environment) {
            // Splits at the first equals sign, so a value may contain more of them.
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // execvp needs a null pointer after the last argument. The command must not be empty, as
        // its first part is the program.
        std::vector<char*> arguments;
        for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        ::execvp(arguments[0], arguments.data());
        _exit(127);
    }
    // Recorded for the destructor. A program that cannot be run still gives a pid here; its
    // process ends with 127.
    if (pid > 0) programs.push_back(pid);
    return pid;
}

std::string VirtualDisplay::runTool(const std::string& commandLine) {
    // The assignment holds for the first command of the line and what that command starts.
    return commandOutput("DISPLAY=" + display + " " + commandLine + " 2>/dev/null");
}

Screenshot VirtualDisplay::screenshot() {
    // A failed dump becomes a screenshot without pixels, which both waiting methods pass over.
    return readXwd(runTool("xwd -root -silent")).value_or(Screenshot{});
}

// The condition is tried at least once, however short the limit, and never on a failed screenshot.
std::optional<Screenshot> VirtualDisplay::waitForScreen(const std::function<bool(const Screenshot&)>& condition,
                                                        std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Screenshot shot = screenshot();
        if (!shot.pixels.empty() && condition(shot)) return shot;
        if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Still means two equal screenshots in a row, 300 ms apart.
std::optional<Screenshot> VirtualDisplay::waitForStillScreen(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    Screenshot previous = screenshot();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Screenshot shot = screenshot();
        if (!shot.pixels.empty() && shot == previous) return shot;
        if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
        previous = std::move(shot);
    }
}

// Names are separated by blanks and pressed in turn, as in "End BackSpace Left".
void VirtualDisplay::pressKeys(const std::string& keyNames) { runTool("xdotool key --delay 30 " + keyNames); }

void VirtualDisplay::typeText(const std::string& text) {
    std::string quoted = "'";
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    runTool("xdotool type --delay 30 -- " + quoted + "'");
}

}  // namespace kwikup::emulators
