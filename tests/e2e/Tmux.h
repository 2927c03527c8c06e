#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kwikup::e2e {

// One cell as tmux reads it back: the character (UTF-8) and its ANSI colour numbers
// (-1 for the terminal's default).
struct PaneCell {
    std::string character;
    int foreground = -1;
    int background = -1;
    bool bold = false;
};

// A temporary station directory and a program running in it in a detached 80 x 25 tmux
// pane of its own server. The program's exit status is kept, and the pane stays as the
// program left it.
class TmuxSession {
public:
    explicit TmuxSession(const std::string& program, const std::vector<std::string>& environment = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    const std::filesystem::path& station() const { return stationDirectory; }

    // tmux key names (F2, Enter, C-c, Escape) or single characters.
    void sendKeys(const std::vector<std::string>& keys);
    void sendText(const std::string& text);

    // The pane's rows, at least 25, as text.
    std::vector<std::string> screen();
    // Row `row` (1-25) cell by cell, with colours.
    std::vector<PaneCell> cells(int row);

    // Waits until `condition` holds on the screen text; false after `limit`.
    bool waitForScreen(const std::function<bool(const std::vector<std::string>&)>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool waitForText(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The program's exit status once it has ended; nothing if it is still running after `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Makes the terminal `columns` x `rows`, as a user dragging its window would.
    void resize(int columns, int rows);
    // Closes the terminal, as a user closing its window would; the directories stay.
    void closeTerminal();

    // A tmux format of the pane, such as #{cursor_flag}.
    std::string paneFormat(const std::string& format);
    // A directory of the test's own, outside the station directory.
    const std::filesystem::path& scratch() const { return workDirectory; }

    // Writes a file into the station directory.
    void writeStationFile(const std::string& name, const std::string& content);
    // Writes a program (a script) that the owner may run, anywhere.
    static void writeProgram(const std::filesystem::path& path, const std::string& content);
    std::optional<std::string> readStationFile(const std::string& name) const;
    // The names in the station directory, sorted.
    std::vector<std::string> stationFiles() const;

private:
    std::string tmux(const std::string& arguments);

    std::string socket;
    std::filesystem::path stationDirectory;
    std::filesystem::path workDirectory;
};

// The row without its trailing blanks.
std::string trimmed(std::string row);

// Types `text` and Enter once `prompt` shows on the screen; false when it does not.
[[nodiscard]] bool answerPrompt(TmuxSession& session, const std::string& prompt, const std::string& text);

// Answers kwikup's three job questions, each once its prompt shows; false when one does not.
[[nodiscard]] bool answerJobQuestions(TmuxSession& session, const std::string& destination,
                                      const std::string& fileName, const std::string& description);

// Presses a key once the failure trap's message shows, which ends the trap's pause; false
// when the message does not show.
[[nodiscard]] bool endTrapPause(TmuxSession& session);
// Presses a key once the job run's pause after the batch has begun: `batchOutput` shows
// (rows read on from one to the next) and kwikup has hidden the cursor again. False when
// that does not happen.
[[nodiscard]] bool endJobRunPause(TmuxSession& session, const std::string& batchOutput);

// Types into the pane's shell a line that runs `command` (which may begin with a wrapper
// such as "setpriv ...") in `directory` (the station when empty), then prints "status="
// and its exit status, and then "modes-shown" behind whichever of -icanon, -echo and -isig
// the terminal was left in.
void startInShell(TmuxSession& session, const std::string& command, const std::filesystem::path& directory = {});
// The process id of the program that startInShell started.
int shellProgramPid(const TmuxSession& session);
// Whether the line of startInShell shows the terminal in cooked mode again.
bool cookedModesReported(const std::vector<std::string>& rows);

// The directory of the programs under test.
std::string binaryDirectory();

}  // namespace kwikup::e2e
