#pragma once

#include "platform/ChildProcess.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// Where the interpreter's messages and echoed lines go.
class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::string_view text) = 0;
    // The descriptor that a started program is to write to; -1 to share the interpreter's.
    virtual int descriptor() const = 0;
};

// Output into an open descriptor, closed at the end when it is owned.
class DescriptorOutput : public Output {
public:
    // `utf8Terminal`: the descriptor is a terminal that shows UTF-8, and the batch's code page
    // 437 text is turned into it on the way.
    DescriptorOutput(int descriptor, bool owned, bool utf8Terminal = false)
        : fileDescriptor(descriptor), owned(owned), utf8Terminal(utf8Terminal) {}
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    void write(std::string_view text) override;
    int descriptor() const override { return fileDescriptor; }

private:
    int fileDescriptor;
    bool owned;
    bool utf8Terminal;
};

// The state of one interpreter.
struct Interpreter {
    bool echo = true;
    // The exit status of the last program that ran, 0 or 1 as the last copy went, 1 after a
    // command that could not be carried out; `exit N` sets it, and it is the interpreter's
    // own exit status at the end.
    int errorLevel = 0;
    // The station directory's lock, which the programs started share; -1 for none.
    int sharedLock = -1;
    // The host directories searched for a program after the current one.
    std::vector<std::string> searchPath;
    // The program that the command 7plus runs, as KWIKUP_ENCODER names it for kwikup's job;
    // empty for none. Nothing: 7plus is looked up as any program is.
    std::optional<std::string> encoder;
    std::function<ChildOutcome(const ChildProgram&)> startProgram = runChildProgram;
};

// Carries out the command line given with /C; a batch it names is carried out to its end.
// What the commands show goes to `screen`, or where a line redirects it; the messages of a
// command that fails go to `errors` always, so that they stay in sight. Returns the
// errorlevel at the end.
int carryOutCommandLine(Interpreter& interpreter, std::string_view line, Output& screen, Output& errors);

// Carries out the lines of a batch in order, following goto, an exit and a batch that
// takes over.
void carryOutBatch(Interpreter& interpreter, std::vector<std::string> lines, Output& screen, Output& errors);

}  // namespace kwikup
