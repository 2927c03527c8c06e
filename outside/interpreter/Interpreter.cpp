#include "Interpreter.h"

#include "BatchText.h"
#include "FileCommands.h"
#include "ProgramSearch.h"
#include "platform/Cp437.h"
#include "platform/WholeWrite.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <span>
#include <unistd.h>

namespace kwikup {

namespace {

const std::string lineEnd = "\r\n";
const std::string prompt = "C:\\>";
const std::string badCommand = "Bad command or file name";
const std::string parameterMissing = "Required parameter missing";
// The errorlevel of a command that failed or could not be carried out at all.
constexpr int failedLevel = 1;

// What carrying out one command asks of the batch around it.
struct Step {
    enum class Kind { next, jump, takeOver, end };
    Kind kind = Kind::next;
    std::string label;               // jump: the label to go on behind
    std::vector<std::string> batch;  // takeOver: the lines of the batch that takes over
};

struct Context {
    Interpreter& interpreter;
    Output& output;
    Output& errors;
    bool inBatch;
};

void say(Output& output, std::string_view text) { output.write(std::string(text) + lineEnd); }

bool isEchoDelimiter(char c) { return c == ' ' || c == '\t' || c == '=' || c == ',' || c == ';'; }

Step echoCommand(Context& context, std::string_view rest) {
    if (!rest.empty() && rest.front() == '"') {
        say(context.output, rest);
    } else if (!rest.empty() && !isEchoDelimiter(rest.front())) {
        // echo. and echo: show what follows, even nothing or "off".
        say(context.output, rest.substr(1));
    } else {
        std::string_view text = rest.empty() ? rest : rest.substr(1);
        std::string_view word = trimBlanks(text);
        if (word.empty()) {
            say(context.output, context.interpreter.echo ? "ECHO is on" : "ECHO is off");
        } else if (sameWord(word, "ON") || sameWord(word, "OFF")) {
            context.interpreter.echo = sameWord(word, "ON");
        } else {
            say(context.output, text);
        }
    }
    return {};
}

Step gotoCommand(Context& context, std::string_view rest) {
    if (!context.inBatch) return {};
    std::string_view label = takeWord(rest);
    if (!label.empty() && label.front() == ':') label.remove_prefix(1);
    return {Step::Kind::jump, std::string(label), {}};
}

// `exit N` ends with N as the exit status; a plain `exit`, or one with anything but a number
// of 0 to 255 behind it, with the errorlevel as it stands.
Step exitCommand(Context& context, std::string_view rest) {
    std::string_view word = takeWord(rest);
    int code = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), code);
    if (!word.empty() && error == std::errc() && end == word.data() + word.size() && code >= 0 && code <= 255) {
        context.interpreter.errorLevel = code;
    }
    return {Step::Kind::end, {}, {}};
}

Step remarkCommand(Context&, std::string_view) { return {}; }

constexpr std::string_view copySwitches[] = {"/A", "/B", "/V", "/Y", "/-Y"};
constexpr std::string_view deleteSwitches[] = {"/P"};

// The words less the command's own switches. Any other word that begins with `/` is a host
// path such as /home/op/tool.zip.
std::vector<std::string> wordsWithoutSwitches(std::string_view text, std::span<const std::string_view> switches) {
    std::vector<std::string> words;
    for (std::string& word : splitWords(text)) {
        bool isSwitch = std::any_of(switches.begin(), switches.end(),
                                    [&](std::string_view known) { return sameWord(word, known); });
        if (!isSwitch) words.push_back(std::move(word));
    }
    return words;
}

// The names joined by `+` form the sources, blanks around a `+` or not; the next name is
// the destination.
Step copyCommand(Context& context, std::string_view rest) {
    std::vector<std::string> groups;
    bool joinNext = false;
    for (const std::string& word : wordsWithoutSwitches(rest, copySwitches)) {
        if (!groups.empty() && (joinNext || word.front() == '+')) {
            groups.back() += word;
        } else {
            groups.push_back(word);
        }
        joinNext = word.back() == '+';
    }
    std::vector<std::string> sources;
    if (!groups.empty()) {
        std::string_view joined = groups.front();
        while (!joined.empty()) {
            std::size_t plus = joined.find('+');
            if (plus != 0) sources.emplace_back(joined.substr(0, plus));
            if (plus == std::string_view::npos) break;
            joined.remove_prefix(plus + 1);
        }
    }
    // The errorlevel tells a batch whether the destination was made.
    context.interpreter.errorLevel = failedLevel;
    if (groups.size() > 2) {
        say(context.errors, "Too many parameters");
        return {};
    }
    if (groups.size() < 2 || sources.empty()) {
        say(context.errors, parameterMissing);
        return {};
    }
    try {
        joinFiles(sources, groups[1]);
    } catch (const CommandFailure& failure) {
        say(context.errors, failure.what());
        say(context.output, "        0 file(s) copied");
        return {};
    }
    context.interpreter.errorLevel = 0;
    say(context.output, "        1 file(s) copied");
    return {};
}

Step deleteCommand(Context& context, std::string_view rest) {
    std::vector<std::string> names = wordsWithoutSwitches(rest, deleteSwitches);
    if (names.empty()) say(context.errors, parameterMissing);
    for (const std::string& name : names) {
        try {
            deleteFiles(name);
        } catch (const CommandFailure& failure) {
            say(context.errors, failure.what());
        }
    }
    return {};
}

using Builtin = Step (*)(Context&, std::string_view rest);

struct BuiltinCommand {
    std::string_view name;
    Builtin carryOut;
};

constexpr BuiltinCommand builtinCommands[] = {
    {"ECHO", echoCommand}, {"GOTO", gotoCommand},     {"EXIT", exitCommand},  {"COPY", copyCommand},
    {"DEL", deleteCommand}, {"ERASE", deleteCommand}, {"REM", remarkCommand},
};

// IF is no row of the table: it goes on with the command behind its condition.
const std::vector<std::string_view>& commandNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all{"IF"};
        for (const BuiltinCommand& command : builtinCommands) all.push_back(command.name);
        return all;
    }();
    return names;
}

// Whether `if errorlevel N` holds: the errorlevel is N or more.
bool errorLevelReaches(const Interpreter& interpreter, std::string_view number) {
    int level = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
    if (error != std::errc() || end != number.data() + number.size() || level < 0) throw BatchSyntaxError();
    return interpreter.errorLevel >= level;
}

// The command behind an `if [not] exist NAME` or `if [not] errorlevel N` whose condition
// holds; nothing otherwise.
std::optional<std::string_view> commandBehindCondition(const Interpreter& interpreter, std::string_view rest) {
    std::string_view word = takeWord(rest);
    bool negated = sameWord(word, "NOT");
    if (negated) word = takeWord(rest);
    const bool exist = sameWord(word, "EXIST");
    if (!exist && !sameWord(word, "ERRORLEVEL")) throw BatchSyntaxError();
    const std::string operand = takeQuotedWord(rest);
    if (operand.empty() || trimBlanks(rest).empty()) throw BatchSyntaxError();
    const bool holds = exist ? fileExists(operand) : errorLevelReaches(interpreter, operand);
    if (holds == negated) return std::nullopt;
    return rest;
}

std::string startFailureMessage(int error) {
    return error == ENOMEM || error == EAGAIN ? "Program too big to fit in memory" : badCommand;
}

// The command 7plus, as the batch spells it or with an extension the search would add.
bool namesEncoder(std::string_view name) {
    for (std::string_view spelling : {"7plus", "7plus.com", "7plus.exe", "7plus.bat"}) {
        if (sameWord(name, spelling)) return true;
    }
    return false;
}

Step runProgram(Context& context, std::string_view name, std::string_view rest) {
    // kwikup's job runs the encoder the operator installed, never a file of the station
    // directory that a stranger's mail may have put there.
    std::optional<FoundProgram> found;
    if (context.interpreter.encoder && namesEncoder(name)) {
        if (!context.interpreter.encoder->empty()) found = FoundProgram{*context.interpreter.encoder, false};
    } else {
        found = findProgram(name, context.interpreter.searchPath);
    }
    if (!found) {
        say(context.errors, badCommand);
        context.interpreter.errorLevel = failedLevel;
        return {};
    }
    if (found->batch) {
        try {
            return {Step::Kind::takeOver, {}, splitBatchLines(readBatchFile(found->hostPath))};
        } catch (const CommandFailure& failure) {
            say(context.errors, failure.what());
            context.interpreter.errorLevel = failedLevel;
            return {};
        }
    }
    ChildOutcome outcome = context.interpreter.startProgram(
        {found->hostPath, splitWords(rest), context.output.descriptor(), context.interpreter.sharedLock});
    if (outcome.startError != 0) {
        say(context.errors, startFailureMessage(outcome.startError));
        context.interpreter.errorLevel = failedLevel;
        return {};
    }
    context.interpreter.errorLevel = outcome.exitStatus;
    // Ctrl+C that ended the program ends the batch as well.
    if (outcome.exitStatus == 128 + SIGINT) return {Step::Kind::end, {}, {}};
    return {};
}

Step carryOutCommand(Context& context, std::string_view command) {
    for (;;) {
        // Blanks behind a command stay, as echo shows them.
        command.remove_prefix(std::min(command.find_first_not_of(" \t"), command.size()));
        if (command.empty()) return {};
        CommandWord word = splitCommandWord(command, commandNames());
        if (sameWord(word.name, "IF")) {
            std::optional<std::string_view> then = commandBehindCondition(context.interpreter, word.rest);
            if (!then) return {};
            command = *then;
            continue;
        }
        for (const BuiltinCommand& builtin : builtinCommands) {
            if (sameWord(word.name, builtin.name)) return builtin.carryOut(context, word.rest);
        }
        return runProgram(context, word.name, word.rest);
    }
}

std::unique_ptr<Output> openRedirection(const Redirection& redirection) {
    if (sameWord(redirection.target, "CON")) return nullptr;
    return std::make_unique<DescriptorOutput>(openOutputFile(redirection.target, redirection.append), true);
}

Step carryOutLine(Interpreter& interpreter, std::string_view line, Output& screen, Output& errors, bool inBatch) {
    LineStart start = readLineStart(line);
    if (start.command.empty() || start.command.front() == ':') return {};
    if (inBatch && interpreter.echo && !start.hidden) say(screen, prompt + std::string(line));
    // A remark is not looked into, redirections and all.
    if (sameWord(splitCommandWord(start.command, commandNames()).name, "REM")) return {};
    std::unique_ptr<Output> file;
    Output* output = &screen;
    try {
        RedirectedCommand redirected = takeRedirection(start.command);
        if (redirected.redirection) file = openRedirection(*redirected.redirection);
        if (file) output = file.get();
        Context context{interpreter, *output, errors, inBatch};
        return carryOutCommand(context, redirected.command);
    } catch (const BatchSyntaxError& error) {
        say(errors, error.what());
    } catch (const CommandFailure& failure) {
        say(errors, failure.what());
    }
    // The line was not carried out: a redirection that could not be opened, or bad syntax.
    interpreter.errorLevel = failedLevel;
    return {};
}

}  // namespace

DescriptorOutput::~DescriptorOutput() {
    if (owned) ::close(fileDescriptor);
}

void DescriptorOutput::write(std::string_view text) {
    const std::string shown = utf8Terminal ? utf8OfCp437Text(text) : std::string();
    if (utf8Terminal) text = shown;
    // Output that cannot be written is lost, as on a screen.
    writeWhole(fileDescriptor, text);
}

int carryOutCommandLine(Interpreter& interpreter, std::string_view line, Output& screen, Output& errors) {
    Step step = carryOutLine(interpreter, line, screen, errors, false);
    if (step.kind == Step::Kind::takeOver) carryOutBatch(interpreter, std::move(step.batch), screen, errors);
    return interpreter.errorLevel;
}

void carryOutBatch(Interpreter& interpreter, std::vector<std::string> lines, Output& screen, Output& errors) {
    std::size_t position = 0;
    while (position < lines.size()) {
        Step step = carryOutLine(interpreter, lines[position++], screen, errors, true);
        switch (step.kind) {
        case Step::Kind::next: break;
        case Step::Kind::jump: {
            std::optional<std::size_t> label = findLabel(lines, step.label);
            if (!label) {
                say(errors, "Label not found");
                return;
            }
            position = *label + 1;
            break;
        }
        case Step::Kind::takeOver:
            lines = std::move(step.batch);
            position = 0;
            break;
        case Step::Kind::end: return;
        }
    }
}

}  // namespace kwikup
