#include "platform/terminal/TerminalDevice.h"

#include "platform/Locale.h"
#include "platform/WholeWrite.h"
#include "platform/terminal/LineWrap.h"
#include "platform/terminal/TerminfoKeys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <utility>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kwikup {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a key sequence.
constexpr auto escapeTimeout = std::chrono::milliseconds(100);
// How long the bytes of a terminal's answer may come apart, even over a slow link; a gap
// longer than that ends what was no answer but typed.
constexpr auto answerTimeout = std::chrono::seconds(1);
// How long the terminal may take to report where an outside program left the cursor.
constexpr auto cursorReportTimeout = std::chrono::milliseconds(300);

// Keys held, decoded or queued, beyond which the keyboard is no longer read: what comes
// meanwhile waits in the terminal's own buffer, so that a paste of any size costs a bounded
// amount of memory and loses nothing.
constexpr std::size_t heldKeysLimit = 4096;

// The PC timer ticks 18.2065 times a second.
constexpr long double ticksPerSecond = 18.2065L;

// How long the terminal may take to answer what its cursor looks like.
constexpr auto cursorQueryTimeout = std::chrono::milliseconds(300);

// Shown instead of the screen while the terminal is smaller; cut to the terminal's width
// at a blank, so the most of it stands first.
constexpr std::string_view tooSmallNotice = "Too small: KWIKUP needs 80 columns and 25 rows";

// What the signal handlers need to give the terminal back; set by start(). The bytes they
// write go to two buffers in turn, so that a handler never sees one half written.
struct SignalRestore {
    int keyboardFd = -1;
    int displayFd = -1;
    volatile sig_atomic_t rawActive = 0;
    termios modes{};
    char text[2][320] = {};
    std::size_t length[2] = {};
    volatile sig_atomic_t current = 0;

    void setText(std::string_view bytes) {
        const int next = 1 - current;
        length[next] = std::min(bytes.size(), sizeof text[next]);
        std::memcpy(text[next], bytes.data(), length[next]);
        current = next;
    }
    std::string_view currentText() const { return {text[current], length[current]}; }
};
SignalRestore signalRestore;
int wakeupPipe[2] = {-1, -1};
volatile sig_atomic_t breakPressed = 0;
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t continued = 0;

// The signals whose default action ends the program (or dumps core), besides the four the
// console handles itself: the terminal is given back before they take their course.
constexpr int fatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM,
                                SIGUSR1, SIGUSR2, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS};
struct sigaction fatalStartupActions[NSIG];
bool fatalHandlersInstalled = false;
// A stack of its own for the handler, so that a stack overflow can be reported too.
alignas(16) char alternateStack[64 * 1024];

void wakeUp() {
    const char wake = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wakeupPipe[1], &wake, 1);
}

void onBreak(int) {
    const int savedErrno = errno;
    breakPressed = 1;
    wakeUp();
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    sizeChanged = 1;
    wakeUp();
    errno = savedErrno;
}

// SIGTERM and SIGHUP: the terminal is given back, then the signal takes its usual course.
void onTermination(int signalNumber) {
    restoreTerminalAfterCrash();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The signal goes on to whatever handled it before (the default, or a sanitizer's report)
// once the handler returns.
void onFatalSignal(int signalNumber) {
    restoreTerminalAfterCrash();
    sigaction(signalNumber, &fatalStartupActions[signalNumber], nullptr);
    std::raise(signalNumber);
}

void onStop(int) {
    const int savedErrno = errno;
    restoreTerminalAfterCrash();
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &action, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    std::raise(SIGTSTP);
    // The process stops here, and goes on with `fg`.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    action.sa_handler = onStop;
    sigaction(SIGTSTP, &action, nullptr);
    continued = 1;
    wakeUp();
    errno = savedErrno;
}

void onContinue(int) {
    const int savedErrno = errno;
    continued = 1;
    wakeUp();
    errno = savedErrno;
}

void installFatalSignalHandlers() {
    if (fatalHandlersInstalled) return;
    fatalHandlersInstalled = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = alternateStack;
        own.ss_size = sizeof alternateStack;
        sigaltstack(&own, nullptr);
    }
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    const auto install = [&action](int signalNumber) {
        sigaction(signalNumber, nullptr, &fatalStartupActions[signalNumber]);
        // A signal ignored from the start stays ignored.
        if (fatalStartupActions[signalNumber].sa_handler == SIG_IGN) return;
        sigaction(signalNumber, &action, nullptr);
    };
    for (int signalNumber : fatalSignals) install(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) install(signalNumber);
}

bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

TerminalDevice::TerminalDevice() : startTime(Clock::now()), lastInputTime(startTime) {
    if (::isatty(STDOUT_FILENO)) {
        displayFd = STDOUT_FILENO;
        stdoutIsDisplay = true;
    } else {
        displayFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ownDisplayFd = displayFd >= 0;
    }
    keyboardTerminal = ::isatty(STDIN_FILENO) != 0;

    const bool utf8 = localeIsUtf8();
    const bool terminfoFound = displayFd >= 0 && setUpTerminfo(displayFd);
    painter = std::make_unique<FramePainter>(terminfoFound ? terminfoCodes(utf8) : ecma48Codes(utf8));
    if (const auto size = displaySize()) painter->setTerminalSize(size->rows, size->columns);
    updateRestoreCodes();
    decoder = std::make_unique<KeyDecoder>(utf8);
    if (terminfoFound) decoder->addSequences(terminfoKeySequences());
}

void TerminalDevice::updateRestoreCodes() {
    const TerminalCodes& codes = painter->terminalCodes();
    restoreCodes = codes.resetColors + codes.showCursor +
                   (codes.setCursorColor ? codes.startupCursorColor : std::string()) + codes.startupCursor;
}

TerminalDevice::~TerminalDevice() {
    if (started && !released) {
        writeDisplay(restoreCodes);
        giveBack();
    }
    if (ownDisplayFd) ::close(displayFd);
}

void restoreTerminalAfterCrash() {
    if (signalRestore.rawActive) tcsetattr(signalRestore.keyboardFd, TCSANOW, &signalRestore.modes);
    if (signalRestore.displayFd >= 0) writeWhole(signalRestore.displayFd, signalRestore.currentText());
}

std::optional<DisplaySize> TerminalDevice::displaySize() const {
    winsize size{};
    if (displayFd < 0 || ::ioctl(displayFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return DisplaySize{size.ws_row, size.ws_col};
}

void TerminalDevice::start() {
    if (::pipe2(wakeupPipe, O_CLOEXEC | O_NONBLOCK) != 0) wakeupPipe[0] = wakeupPipe[1] = -1;
    if (keyboardTerminal) {
        tcgetattr(STDIN_FILENO, &startupModes);
        signalRestore.keyboardFd = STDIN_FILENO;
        signalRestore.modes = startupModes;
        enterRawMode();
    }
    signalRestore.displayFd = displayFd;
    signalRestore.setText(restoreCodes);

    for (std::size_t i = 0; i < ownSignals.size(); ++i) sigaction(ownSignals[i], nullptr, &startupActions[i]);
    installSignalHandlers();
    installFatalSignalHandlers();
    started = true;
    askStartupCursor();
}

void TerminalDevice::askStartupCursor() {
    const TerminalCodes& codes = painter->terminalCodes();
    // DECSCUSR shapes, which DECRQSS reports; the xterm cursor colour where there is no way
    // back to the terminal's own but what it tells.
    askedShape = codes.underlineCursor.ends_with(" q");
    askedColor = bool(codes.setCursorColor) && codes.startupCursorColor.empty();
    if (!keyboardTerminal || displayFd < 0 || (!askedShape && !askedColor)) {
        // Untold, the colour stays the terminal's own.
        if (askedColor) painter->setStartupCursorColor("");
        askedShape = askedColor = false;
        updateRestoreCodes();
        return;
    }
    std::string request;
    if (askedShape) request += "\x1bP$q q\x1b\\";
    if (askedColor) request += "\x1b]12;?\a";
    // Every terminal of today answers the device attributes, and after the requests before.
    request += "\x1b[c";
    writeDisplay(request);
    deviceAttributesAnswered = false;
    waitForAnswer(cursorQueryTimeout, [this] { return deviceAttributesAnswered; });

    // Over a slow link the answers come later, and are taken then.
    if (!shapeReported && askedShape) {
        if (terminalNameStartsWith("tmux") || terminalNameStartsWith("screen") ||
            terminalNameStartsWith("xterm") || terminalNameStartsWith("vte")) {
            // Their default style, which is the user's setting (terminfo's Se is one fixed shape).
            painter->setStartupCursor("\x1b[0 q");
        } else if (terminalNameStartsWith("rxvt")) {
            // rxvt has no way back to the user's shape: it is left alone.
            painter->setStartupCursor("");
        }
    }
    // A terminal that has not told its colour by now keeps it: the picture is drawn next.
    if (!colorReported && askedColor) painter->setStartupCursorColor("");
    askedColor = false;
    updateRestoreCodes();
    signalRestore.setText(restoreCodes);
}

void TerminalDevice::waitForAnswer(std::chrono::milliseconds limit, const std::function<bool()>& answered) {
    const auto giveUp = Clock::now() + limit;
    for (;;) {
        readKeyboard();
        if (answered() || inputEnded) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{keyboardFull() ? -1 : STDIN_FILENO, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void TerminalDevice::adoptAnswer(const std::string& answer) {
    if (answer.starts_with("\x1b[?") && answer.ends_with("c")) {
        deviceAttributesAnswered = true;
        return;
    }
    if (answer.ends_with("R") && answer.starts_with("\x1b[")) {
        int row = 0;
        int column = 0;
        if (std::sscanf(answer.c_str(), "\x1b[%d;%dR", &row, &column) == 2) {
            CursorView reported;
            reported.row = std::clamp(row, 1, screenRows);
            reported.column = std::clamp(column, 1, screenColumns);
            reportedCursor = reported;
        }
        return;
    }
    bool changed = false;
    // The shape: Esc P 1 $ r, the DECSCUSR parameter and " q", then ST.
    if (askedShape && !shapeReported && answer.starts_with("\x1bP1$r") && answer.ends_with(" q\x1b\\")) {
        const std::string shape = answer.substr(5, answer.size() - 5 - 2);
        if (shape.size() >= 3 && shape.find_first_not_of("0123456789") == shape.size() - 2) {
            painter->setStartupCursor("\x1b[" + shape);
            shapeReported = changed = true;
        }
    }
    // The colour: Esc ] 12 ; the colour, then BEL or ST.
    if (askedColor && !colorReported && answer.starts_with("\x1b]12;")) {
        std::string color = answer.substr(5);
        color.erase(color.ends_with("\a") ? color.size() - 1 : color.size() - 2);
        if (!color.empty()) {
            painter->setStartupCursorColor("\x1b]12;" + color + "\a");
            colorReported = changed = true;
        }
    }
    if (changed) {
        updateRestoreCodes();
        signalRestore.setText(restoreCodes);
    }
}

void TerminalDevice::installSignalHandlers() {
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onBreak;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = onTermination;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = onContinue;
    sigaction(SIGCONT, &action, nullptr);
    // Stopped from outside: the terminal is given back until `fg`. Left alone where the
    // shell has no job control.
    if (startupActions[4].sa_handler != SIG_IGN) {
        action.sa_handler = onStop;
        sigaction(SIGTSTP, &action, nullptr);
    }
}

void TerminalDevice::restoreStartupSignalHandlers() {
    for (std::size_t i = 0; i < ownSignals.size(); ++i) sigaction(ownSignals[i], &startupActions[i], nullptr);
}

void TerminalDevice::enterRawMode() {
    termios raw = startupModes;
    // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+V, Ctrl+O and Ctrl+Z become plain key codes. BRKINT
    // stays, so that the terminal's Break turns into SIGINT, that is Ctrl+Break.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    signalRestore.rawActive = 1;
}

void TerminalDevice::leaveRawMode() {
    if (!keyboardTerminal) return;
    signalRestore.rawActive = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &startupModes);
}

void TerminalDevice::writeDisplay(std::string_view bytes) {
    if (displayFd < 0 || bytes.empty()) return;
    writeWhole(displayFd, bytes);
}

void TerminalDevice::show(const ScreenFrame& frame, const CursorView& cursor) {
    if (outputTaken) return;
    if (sizeChanged) {
        sizeChanged = 0;
        adoptDisplaySize();
    }
    lastFrame = frame;
    lastCursor = cursor;
    frameShown = true;
    writeDisplay(picture(frame, cursor));
    // Given back by a signal, the terminal's cursor goes where the console's stands.
    signalRestore.setText(painter->terminalCodes().moveCursor(cursor.row - 1, cursor.column - 1) + restoreCodes);
}

std::string TerminalDevice::picture(const ScreenFrame& frame, const CursorView& cursor) {
    const auto size = displaySize();
    if (!size || (size->rows >= screenRows && size->columns >= screenColumns)) {
        tooSmallShown = false;
        return painter->paint(frame, cursor);
    }
    if (tooSmallShown) return {};
    tooSmallShown = true;
    // Whatever the terminal made of the picture goes; it is painted whole once there is room.
    painter->forgetScreen();
    const TerminalCodes& codes = painter->terminalCodes();
    const std::vector<std::string> lines = wrapAtBlanks(tooSmallNotice, size->columns);
    return codes.resetColors + codes.clearScreen + (lines.empty() ? std::string() : lines.front());
}

void TerminalDevice::scrollRowsUp(int top, int bottom, std::uint8_t attribute) {
    if (outputTaken || tooSmallShown) return;
    const auto size = displaySize();
    writeDisplay(painter->scrollUp(top - 1, bottom - 1, size ? size->rows : screenRows, attribute));
}

void TerminalDevice::ringBell() { writeDisplay(painter->terminalCodes().bellSound); }

void TerminalDevice::decode(std::string_view bytes) {
    lastInputTime = Clock::now();
    if (!keyboardTerminal) {
        for (char c : bytes) readyKeys.emplace_back(1, c);
        return;
    }
    decoder->feed(bytes, readyKeys);
    for (const std::string& answer : decoder->takeAnswers()) adoptAnswer(answer);
}

void TerminalDevice::takeSignals() {
    if (wakeupPipe[0] >= 0) {
        char drain[64];
        while (::read(wakeupPipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (breakPressed) {
        breakPressed = 0;
        readyKeys.push_back(ctrlBreakKey);
    }
    if (continued) {
        continued = 0;
        resume();
    }
    // A resized terminal may have moved or rewrapped what it showed: everything again, now.
    if (sizeChanged) {
        sizeChanged = 0;
        adoptDisplaySize();
        if (frameShown && !released && !handedOver && !outputTaken) writeDisplay(picture(lastFrame, lastCursor));
    }
}

void TerminalDevice::adoptDisplaySize() {
    painter->forgetScreen();
    tooSmallShown = false;
    if (const auto size = displaySize()) painter->setTerminalSize(size->rows, size->columns);
}

void TerminalDevice::resume() {
    if (!started || released || handedOver) return;
    if (keyboardTerminal) enterRawMode();
    if (!frameShown) return;
    painter->forgetScreen();
    tooSmallShown = false;
    if (!outputTaken) writeDisplay(picture(lastFrame, lastCursor));
}

void TerminalDevice::readKeyboard() {
    takeSignals();
    char buffer[4096];
    while (!inputEnded && !keyboardFull() && readable(STDIN_FILENO, 0)) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A terminal that goes away is the end of the keyboard too.
            inputEnded = true;
            break;
        }
        decode(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (decoder->hasPending() && Clock::now() - lastInputTime >= escapeTimeout) decoder->timeOut(readyKeys);
    if (decoder->hasAnswerPending() && Clock::now() - lastInputTime >= answerTimeout) decoder->answerTimeOut(readyKeys);
}

bool TerminalDevice::keyboardFull() const { return readyKeys.size() + queuedKeys >= heldKeysLimit; }

void TerminalDevice::collectKeys(std::deque<Key>& queue) {
    queuedKeys = queue.size();
    readKeyboard();
    for (Key& key : readyKeys) queue.push_back(std::move(key));
    readyKeys.clear();
    queuedKeys = queue.size();
}

Clock::time_point TerminalDevice::timeOfTick(std::uint64_t tick) const {
    const auto nanoseconds = static_cast<long long>(static_cast<long double>(tick) * 1e9L / ticksPerSecond);
    return startTime + std::chrono::nanoseconds(nanoseconds + 1);
}

std::uint64_t TerminalDevice::ticks() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - startTime).count();
    return static_cast<std::uint64_t>(static_cast<long double>(elapsed) * ticksPerSecond / 1e9L);
}

void TerminalDevice::waitForKey(std::optional<std::uint64_t> deadlineTick) {
    for (;;) {
        readKeyboard();
        if (!readyKeys.empty()) return;
        if (deadlineTick && ticks() >= *deadlineTick) return;
        // Input that has run out brings no key, but a pause still lasts until its deadline.
        if (inputEnded && !deadlineTick) return;

        std::optional<Clock::time_point> wakeAt;
        if (deadlineTick) wakeAt = timeOfTick(*deadlineTick);
        if (decoder->hasPending() || decoder->hasAnswerPending()) {
            const auto pendingEnds = lastInputTime + (decoder->hasPending() ? escapeTimeout : answerTimeout);
            if (!wakeAt || pendingEnds < *wakeAt) wakeAt = pendingEnds;
        }
        int timeoutMs = -1;
        if (wakeAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count();
            timeoutMs = left < 0 ? 0 : static_cast<int>(left);
        }
        // An ended keyboard stays readable for ever: only a signal or the deadline wakes the wait then.
        pollfd watched[2] = {{inputEnded || keyboardFull() ? -1 : STDIN_FILENO, POLLIN, 0}, {wakeupPipe[0], POLLIN, 0}};
        ::poll(watched, 2, timeoutMs);
    }
}

void TerminalDevice::discardTypeAhead() {
    if (keyboardTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
    // The console has dropped its queue before; what is held here goes in steps.
    queuedKeys = 0;
    do {
        readyKeys.clear();
        readKeyboard();
    } while (!readyKeys.empty() && !inputEnded);
    readyKeys.clear();
    if (decoder->hasPending()) {
        std::vector<Key> dropped;
        decoder->timeOut(dropped);
    }
}

void TerminalDevice::writeStandardOutput(std::string_view text, const CursorView& at, std::uint8_t attribute) {
    if (stdoutIsDisplay) {
        if (!outputTaken) writeDisplay(painter->prepareWriteAt(at, attribute));
        outputTaken = true;
        painter->forgetCursor();
        signalRestore.setText(restoreCodes);
    }
    writeWhole(STDOUT_FILENO, text);
}

void TerminalDevice::handOver(const CursorView& at) {
    writeDisplay(painter->paint(lastFrame, at));
    // An outside program scrolls the 25 rows of the screen, not the rows a bigger terminal has below.
    const auto size = displaySize();
    scrollLimited = size && size->rows > screenRows;
    if (scrollLimited) {
        const TerminalCodes& codes = painter->terminalCodes();
        writeDisplay(codes.setScrollRegion(0, screenRows - 1) + codes.moveCursor(at.row - 1, at.column - 1));
    }
    writeDisplay(painter->restoreCursor());
    handedOver = true;
    leaveRawMode();
    restoreStartupSignalHandlers();
}

std::optional<CursorView> TerminalDevice::takeBack() {
    installSignalHandlers();
    handedOver = false;
    if (keyboardTerminal) enterRawMode();
    const std::optional<CursorView> left = askCursorPosition();
    if (scrollLimited) {
        scrollLimited = false;
        if (const auto size = displaySize()) writeDisplay(painter->terminalCodes().setScrollRegion(0, size->rows - 1));
    }
    painter->forgetCursor();
    return left;
}

std::optional<CursorView> TerminalDevice::askCursorPosition() {
    if (!keyboardTerminal || displayFd < 0) return std::nullopt;
    // Keys typed meanwhile are decoded as usual; a report that comes too late is dropped.
    reportedCursor.reset();
    decoder->expectCursorReport();
    writeDisplay("\x1b[6n");
    waitForAnswer(cursorReportTimeout, [this] { return reportedCursor.has_value(); });
    return std::exchange(reportedCursor, std::nullopt);
}

void TerminalDevice::release(const CursorView& at) {
    if (released) return;
    // Once the endings have written to the standard output, the cursor stays behind their text.
    writeDisplay(outputTaken ? restoreCodes : painter->release(at));
    giveBack();
}

void TerminalDevice::giveBack() {
    released = true;
    leaveRawMode();
    restoreStartupSignalHandlers();
}

}  // namespace kwikup
