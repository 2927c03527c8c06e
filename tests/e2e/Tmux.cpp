/*
 * Drives a program in a tmux pane from outside: commands go to a tmux server through the shell,
 * keys are typed with send-keys, and the picture is read back with capture-pane. What the program
 * does takes time, so the helpers poll: waitForScreen repeats screen() until a condition holds,
 * and waitForText and the prompt helpers build on it. Exit status and process id travel through
 * files in the session's work directory instead of the screen. For a program run inside a shell,
 * startInShell must come first, since it writes the pid file that shellProgramPid reads and prints
 * the mark that cookedModesReported looks for.
 */
#include "e2e/Tmux.h"

#include "support/TemporaryRoot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace kwikup::e2e {

namespace fs = std::filesystem;

namespace {

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Text that
// passes through two shells has to be quoted once for each.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Returns what the command printed and drops its exit status, so a failing command shows only in
// its text. It throws only when the pipe cannot be opened.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

// Empty lines in between are kept, so that an index into the result is a screen row; the newline
// at the end of the text adds no further line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Applies the parameters of one SGR sequence to the colours.
void applySgr(const std::string& parameters, int& foreground, int& background, bool& bold) {
    // An empty parameter counts as 0, and so does an empty list, which makes a bare ESC[m a full
    // reset. "1;33" gives bold and foreground 3; "93" gives foreground 93 - 90 + 8 = 11.
    std::vector<int> numbers;
    std::istringstream in(parameters);
    for (std::string part; std::getline(in, part, ';');) numbers.push_back(part.empty() ? 0 : std::stoi(part));
    if (numbers.empty()) numbers.push_back(0);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        if (n == 0) {
            foreground = background = -1;
            bold = false;
        } else if (n == 1 || n == 22) {
            bold = n == 1;
        } else if (n >= 30 && n <= 37) {
            foreground = n - 30;
        } else if (n >= 90 && n <= 97) {
            foreground = n - 90 + 8;
        } else if (n >= 40 && n <= 47) {
            background = n - 40;
        } else if (n >= 100 && n <= 107) {
            background = n - 100 + 8;
        } else if (n == 39) {
            foreground = -1;
        } else if (n == 49) {
            // The 256-colour form takes three numbers: in "38;5;11" the 11 becomes the foreground.
            // The two extra numbers are then skipped, or the 5 and the colour number would be read
            // as codes of their own, and a colour 1 would turn on bold.
            background = -1;
        } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
            (n == 38 ? foreground : background) = numbers[i + 2];
            i += 2;
        }
    }
}

}  // namespace

std::string binaryDirectory() { return KWIKUP_BIN_DIR; }

std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

// An empty text sends Enter alone, which leaves the field as it stands.
bool answerPrompt(TmuxSession& session, const std::string& prompt, const std::string& text) {
    if (!session.waitForText(prompt)) return false;
    if (!text.empty()) session.sendText(text);
    session.sendKeys({"Enter"});
    return true;
}

// The && stops at the first prompt that does not show, so that later answers are not typed into
// the wrong field.
bool answerJobQuestions(TmuxSession& session, const std::string& destination, const std::string& fileName,
                        const std::string& description) {
    return answerPrompt(session, "Destination:  ", destination) &&
           answerPrompt(session, "Name of the file:  ", fileName) && answerPrompt(session, "Description: ", description);
}

bool endTrapPause(TmuxSession& session) {
    if (!session.waitForText("Try again and don't forget to configure!")) return false;
    session.sendKeys({"q"});
    return true;
}

bool endJobRunPause(TmuxSession& session, const std::string& batchOutput) {
    // The cursor shows while the interpreter has the terminal; kwikup hides it as its
    // pause begins. The output may run over a row's end.
    const bool shown = session.waitForScreen([&](const std::vector<std::string>& rows) {
        // Each row is filled up to 80 columns before joining, so text that begins in column 78 and
        // runs on into the next row is found in one piece. The min keeps the unsigned subtraction
        // from wrapping round on a row longer than 80.
        std::string text;
        for (std::string row : rows) text += row.append(80 - std::min<std::size_t>(row.size(), 80), ' ');
        return text.find(batchOutput) != std::string::npos;
    });
    if (!shown) return false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session.paneFormat("#{cursor_flag}") != "0") {
        // Once the session's own program has ended there is no pause left to end, and the cursor
        // might never be hidden; that counts as success, and no key is sent.
        if (session.waitForExit(std::chrono::milliseconds(0))) return true;
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    session.sendKeys({"q"});
    return true;
}

// The inner sh writes its own process id and then execs the command, which keeps that id, so the
// file names the program and not a shell around it. An empty directory adds no cd.
void startInShell(TmuxSession& session, const std::string& command, const fs::path& directory) {
    const fs::path pid = session.scratch() / "pid";
    // A pid left from an earlier start would otherwise be read as that of the new program.
    fs::remove(pid);
    const std::string into = directory.empty() ? "" : "cd " + quote(directory.string()) + " && ";
    // The tr puts each stty word on a line of its own, so that grep -x matches whole flags. In
    // cooked mode grep prints nothing and the mark begins its row; in raw mode the row reads like
    // "-icanon -echo modes-shown".
    session.sendText("sh -c " + quote(into + "echo $$ > " + pid.string() + " && exec " + command) +
                     "; echo status=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e -echo -e -isig" +
                     " | tr '\\n' ' '; echo modes-shown");
    session.sendKeys({"Enter"});
}

// Tries for about five seconds. The file may be missing or still empty just after the start; both
// make the read fail and lead to another try.
int shellProgramPid(const TmuxSession& session) {
    const fs::path file = session.scratch() / "pid";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(file);
        int pid = 0;
        if (in >> pid) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the program's pid was not written");
}

// The topmost row with the mark decides; with no such row the answer is false.
bool cookedModesReported(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        if (row.find("modes-shown") != std::string::npos) {
            // None of the raw-mode flags is left behind.
            return row.rfind("modes-shown", 0) == 0;
        }
    }
    return false;
}

// The process id and the counter together keep sessions apart, both within one test process and
// between processes running side by side. Each has its own socket, and so its own server, which
// reads the configuration written here.
TmuxSession::TmuxSession(const std::string& program, const std::vector<std::string>& environment) {
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    socket = "kwikup-e2e-" + id;
    workDirectory = testing::temporaryRoot() / ("kwikup-e2e-" + id);
    // Process ids recur, so a directory of the same name may be left from an earlier run; an old
    // exit-status file in it would end waitForExit at once.
    fs::remove_all(workDirectory);
    stationDirectory = workDirectory / "station";
    fs::create_directories(stationDirectory);
    {
        // The inner block closes the file, so that its content is on disk before tmux reads it.
        std::ofstream config(workDirectory / "tmux.conf");
        config << "set -g status off\nset -g default-terminal tmux-256color\nset -g escape-time 0\n";
    }
    // Variables given by the caller follow LANG and can therefore override it. The program is
    // quoted as a single word, so it cannot carry arguments.
    std::string command = "cd " + quote(stationDirectory.string()) + " && env LANG=C.UTF-8";
    for (const std::string& variable : environment) command += " " + quote(variable);
    // The shell keeps the pane open after the program, so that its last screen stays as it left it.
    command += " " + quote(program) + "; echo $? > " + quote((workDirectory / "exit-status").string()) +
               "; exec sleep 100000";
    tmux("-f " + quote((workDirectory / "tmux.conf").string()) + " new-session -d -x 80 -y 25 " + quote(command));
}

// After closeTerminal the server is already gone; tmux then only returns an error text, which is
// dropped. The error_code keeps a failed removal from throwing out of the destructor.
TmuxSession::~TmuxSession() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(workDirectory, ignored);
}

std::string TmuxSession::tmux(const std::string& arguments) {
    return runCommand("tmux -L " + quote(socket) + " " + arguments + " 2>&1");
}

// Keys go out in one send-keys call, in order. There is no "--" here, so options pass through:
// {"-H", "1b", "71"} sends the bytes of Esc and q.
void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::string arguments = "send-keys -t 0";
    for (const std::string& key : keys) arguments += " " + quote(key);
    tmux(arguments);
}

// "--" ends the options, so that a text beginning with "-" is sent as it stands.
void TmuxSession::sendText(const std::string& text) { tmux("send-keys -t 0 -l -- " + quote(text)); }

// -N keeps the blanks at the ends of rows. Filling up to 25 rows lets callers index any row of the
// standard screen even when tmux returned less.
std::vector<std::string> TmuxSession::screen() {
    std::vector<std::string> rows = splitLines(tmux("capture-pane -p -N -t 0"));
    if (rows.size() < 25) rows.resize(25);
    return rows;
}

// Unlike screen(), this adds no rows: a row outside what tmux returned gives an empty result.
std::vector<PaneCell> TmuxSession::cells(int row) {
    const std::vector<std::string> rows = splitLines(tmux("capture-pane -p -e -N -t 0"));
    std::vector<PaneCell> result;
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return result;
    int foreground = -1;
    int background = -1;
    bool bold = false;
    // Colours carry over from the rows above, as tmux writes them once per change.
    for (int r = 0; r < row; ++r) {
        const std::string& line = rows[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // A sequence runs up to its final byte, 0x40 to 0x7e. Only those ending in m
                // change the colours; others are skipped and yield no cell.
                std::size_t end = i + 2;
                while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7e)) ++end;
                if (end < line.size() && line[end] == 'm') applySgr(line.substr(i + 2, end - i - 2), foreground, background, bold);
                i = end + 1;
                continue;
            }
            // The first byte of a UTF-8 character tells its length: 0xC3 starts one of two bytes,
            // 0xE2 one of three. Cutting by bytes would split a character over several cells.
            std::size_t length = 1;
            const unsigned char lead = static_cast<unsigned char>(line[i]);
            if (lead >= 0xF0) {
                length = 4;
            } else if (lead >= 0xE0) {
                length = 3;
            } else if (lead >= 0xC0) {
                length = 2;
            }
            if (r == row - 1) result.push_back({line.substr(i, length), foreground, background, bold});
            i += length;
        }
    }
    return result;
}

bool TmuxSession::waitForScreen(const std::function<bool(const std::vector<std::string>&)>& condition,
                                std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The screen is looked at before the clock, so a limit of zero still gives one look.
        if (condition(screen())) return true;
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds limit) {
    return waitForScreen(
        [&](const std::vector<std::string>& rows) {
            for (const std::string& row : rows) {
                if (row.find(text) != std::string::npos) return true;
            }
            return false;
        },
        limit);
}

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    const fs::path statusFile = workDirectory / "exit-status";
    for (;;) {
        std::ifstream in(statusFile);
        int status;
        // The shell creates the file before echo fills it, so an empty file counts as still
        // running and is opened afresh on the next round.
        if (in >> status) return status;
        if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TmuxSession::closeTerminal() { tmux("kill-server"); }

void TmuxSession::resize(int columns, int rows) {
    tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxSession::paneFormat(const std::string& format) {
    std::string value = tmux("display-message -p -t 0 " + quote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// The stream is a temporary that closes at the end of its statement, so the content is complete
// before the file becomes executable.
void TmuxSession::writeProgram(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, fs::perms::owner_all);
}

// Binary mode here and in readStationFile leaves line ends such as \r\n as they are.
void TmuxSession::writeStationFile(const std::string& name, const std::string& content) {
    std::ofstream out(stationDirectory / name, std::ios::binary);
    out << content;
}

// Nothing is returned only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> TmuxSession::readStationFile(const std::string& name) const {
    std::ifstream in(stationDirectory / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> TmuxSession::stationFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(stationDirectory)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so sorting is what lets tests compare the names
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kwikup::e2e
