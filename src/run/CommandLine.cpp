/*
 * Turns the argument words into a CommandLine with one action, or throws UsageError, and holds the
 * usage, help and version texts. A table tells how many values each option takes and which
 * function stores them. parseCommandLine walks the words and lets those functions fill the
 * CommandLine; only after the last word does it check which options go together and choose the
 * action. typedText stands apart from this: it runs a value through the key decoder to get the
 * text that typing it would give.
 */
#include "run/CommandLine.h"

#include "fetch/InboxFiles.h"
#include "ground/RunState.h"
#include "job/JobQuestions.h"
#include "platform/ProgramVersion.h"
#include "platform/terminal/KeyDecoder.h"

#include <charconv>

namespace kwikup {

namespace {

// What an option takes, and where it goes.
struct Option {
    std::string_view name;
    // Empty for an option that has no short form.
    std::string_view shortName;
    // The number of words the option uses up. parseCommandLine passes `take` exactly this many
    // strings, so the functions index values[0] and values[1] without checking; raise this number
    // before a function reads a further value.
    int values;
    void (*take)(CommandLine&, const std::vector<std::string>& values);
};

// A number written in decimal digits alone, nothing when it is not one or too large.
std::optional<int> decimalNumber(std::string_view text) {
    // At most six digits, so the largest number is 999999, which fits an int, and from_chars
    // cannot fail below. The length counts leading zeros: "0000012" is refused.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A part number of a list: 1 to 255, written without a leading zero, which the encoder
// would read as octal.
bool isPartNumber(std::string_view text) {
    // decimalNumber refuses empty text, so text[0] exists once there is a number. The test for a
    // leading zero also refuses 0 itself.
    std::optional<int> number = decimalNumber(text);
    return number && text[0] != '0' && *number <= 255;
}

// Items such as 3, 3-5, -3 and 7-, separated by commas.
bool isPartList(std::string_view list) {
    if (list.empty()) return false;
    for (;;) {
        // For "2-4,7-" the first round checks the item "2-4" and removes it with its comma, and
        // the second finds no comma, checks "7-" and returns true. With no comma, substr takes the
        // rest of the list.
        std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!isPartNumber(item)) return false;
        } else {
            std::string_view first = item.substr(0, dash);
            // Only the first dash splits the item, so in "2-4-6" the end would be "4-6", which is
            // no part number.
            std::string_view last = item.substr(dash + 1);
            if (first.empty() && last.empty()) return false;
            if (!first.empty() && !isPartNumber(first)) return false;
            if (!last.empty() && !isPartNumber(last)) return false;
            // A range may not run backwards: "5-3" is refused, while "4-4" passes. Both ends have
            // passed isPartNumber by now, so the numbers can be dereferenced.
            if (!first.empty() && !last.empty() && *decimalNumber(first) > *decimalNumber(last)) return false;
        }
        if (comma == std::string_view::npos) return true;
        // After a trailing comma the list is empty but the loop goes on, and the empty item then
        // fails as a part number. This is how "3," and "3,,5" are refused.
        list.remove_prefix(comma + 1);
    }
}

// A value as a message quotes it: cut where it would run past a line.
std::string quotedValue(const std::string& value) {
    // Counted in bytes. The dots stand outside the closing quote, which tells a cut value from one
    // that really ends in dots.
    constexpr std::size_t longest = 24;
    return "'" + (value.size() > longest ? value.substr(0, longest) + "'..." : value + "'");
}

void takePartSize(CommandLine& line, const std::vector<std::string>& values) {
    // Text that is no number and a number out of range get the same message, which states the
    // range from the same constants the check uses.
    std::optional<int> size = decimalNumber(values[0]);
    if (!size || *size < smallestPartSize || *size > largestPartSize)
        throw UsageError("--part-size takes " + std::to_string(smallestPartSize) + " to " +
                         std::to_string(largestPartSize) + " bytes, not " + quotedValue(values[0]));
    line.partSize = *size;
}

void takeParts(CommandLine& line, const std::vector<std::string>& values) {
    if (!isPartList(values[0]))
        throw UsageError("--parts takes a list of parts 1 to 255 such as 3,5 or 2-4, not " + quotedValue(values[0]));
    // The list is stored as typed, not expanded into numbers, so open ranges such as "7-" remain
    // in it.
    line.chosenParts = values[0];
}

void takeLargestMessage(CommandLine& line, const std::vector<std::string>& values) {
    const std::string& text = values[0];
    std::uint64_t bytes = 0;
    // Reads into an unsigned 64-bit number, so a minus sign is refused and a value too large for
    // the type comes back as an error. decimalNumber would not do here, as its six digits end far
    // below the upper limit.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    // The comparison of `end` refuses trailing characters such as the "k" in "2048k". 1u << 30 is
    // the 1073741824 of the message, and both limits are themselves allowed.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || bytes < 1024 || bytes > (1u << 30))
        throw UsageError("--largest-message takes 1024 to 1073741824 bytes, not '" + text + "'");
    line.largestMessage = bytes;
}

// An option given twice overwrites its earlier value, except for the mailbox settings, which are
// added to mailboxChanges in the order of the words, duplicates included. The lambdas capture
// nothing, so they convert to the plain function pointer in Option. A new option also needs its
// place in the checks between options in parseCommandLine, and in the usage and help texts.
constexpr Option options[] = {
    {"--help", "-h", 0, [](CommandLine& line, const auto&) { line.action = CommandLine::Action::help; }},
    {"--version", "-V", 0, [](CommandLine& line, const auto&) { line.action = CommandLine::Action::version; }},
    {"--to", "", 1, [](CommandLine& line, const auto& values) { line.destination = values[0]; }},
    {"--file", "", 1, [](CommandLine& line, const auto& values) { line.fileName = values[0]; }},
    {"--description", "", 1, [](CommandLine& line, const auto& values) { line.description = values[0]; }},
    {"--parts", "", 1, takeParts},
    {"--part-size", "", 1, takePartSize},
    {"--configure", "", 2,
     [](CommandLine& line, const auto& values) { line.footerLines = {values[0], values[1]}; }},
    {"--deliver", "", 0, [](CommandLine& line, const auto&) { line.deliver = true; }},
    {"--queue", "", 0, [](CommandLine& line, const auto&) { line.listQueue = true; }},
    {"--no-verify", "", 0, [](CommandLine& line, const auto&) { line.verify = false; }},
    {"--transcript", "", 1, [](CommandLine& line, const auto& values) { line.transcript = values[0]; }},
    {"--for-all-stations", "", 0, [](CommandLine& line, const auto&) { line.forEveryStation = true; }},
    {"--mailbox", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("mailbox", values[0]); }},
    {"--link-program", "", 1,
     [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("link-program", values[0]); }},
    {"--call", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("call", values[0]); }},
    {"--password-file", "", 1,
     [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("password-file", values[0]); }},
    {"--name", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("name", values[0]); }},
    {"--town", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("town", values[0]); }},
    {"--home-bbs", "", 1,
     [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("home-bbs", values[0]); }},
    {"--zip", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("zip", values[0]); }},
    {"--wait", "", 1, [](CommandLine& line, const auto& values) { line.mailboxChanges.emplace_back("wait", values[0]); }},
    {"--fetch", "", 0, [](CommandLine& line, const auto&) { line.fetch = true; }},
    {"--kill-fetched", "", 0, [](CommandLine& line, const auto&) { line.killFetched = true; }},
    {"--answer", "", 0, [](CommandLine& line, const auto&) { line.answer = true; }},
    {"--largest-message", "", 1, takeLargestMessage},
};

// Names must match in full; an abbreviation such as "--desc" is not found. The pointer is into the
// static table, so it stays valid.
const Option* findOption(std::string_view name) {
    for (const Option& option : options) {
        if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
    }
    return nullptr;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    bool askedForHelp = false;
    bool askedForVersion = false;
    // Whether --to, --file and --description were given, in this order. Kept apart from the
    // values, so that "--to=" counts as given although its value is empty.
    bool hasAnswers[3] = {false, false, false};
    for (std::size_t at = 0; at < words.size(); ++at) {
        std::string_view word = words[at];
        // The end of the options; the program takes no other arguments.
        if (word == "--") {
            // Only words after "--" are an error; a "--" at the very end is accepted and changes
            // nothing.
            if (at + 1 < words.size()) throw UsageError("unexpected argument " + quotedValue(words[at + 1]));
            break;
        }
        // The test for an empty word comes first, because word[0] needs a character. A lone "-" is
        // refused as an argument and not looked up as an option.
        if (word.empty() || word[0] != '-' || word == "-") throw UsageError("unexpected argument " + quotedValue(words[at]));
        std::optional<std::string> attached;
        std::string_view name = word;
        // Splits "--file=a=b" at the first '=' into the name "--file" and the value "a=b". Short
        // options are not split, so "-h=1" is looked up whole and not recognized.
        if (std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
            name = word.substr(0, equals);
            attached = std::string(word.substr(equals + 1));
        }
        const Option* option = findOption(name);
        if (!option) throw UsageError("unrecognized option " + quotedValue(words[at]));
        // An attached value suits only an option that takes exactly one: "--queue=1" and
        // "--configure=A B" are both refused.
        if (attached && option->values != 1)
            throw UsageError("option '" + std::string(option->name) + "' takes " +
                             (option->values == 0 ? "no value" : "its values as separate words"));
        std::vector<std::string> values;
        if (attached) {
            values.push_back(*attached);
        } else {
            for (int taken = 0; taken < option->values; ++taken) {
                // Advances the outer loop's index, so the words taken here are not read again as
                // options. They are taken whatever they look like: in "--to --file" the
                // destination is "--file".
                if (++at >= words.size())
                    throw UsageError("option '" + std::string(option->name) + "' needs " +
                                     (option->values == 1 ? "a value" : "two values"));
                values.push_back(words[at]);
            }
        }
        // May throw UsageError for a value of the wrong form, so the first bad word in order is
        // the one reported.
        option->take(line, values);
        // Only --help and --version set the action from the table. It is noted in the flags and
        // then reset, so that options after them do not hide the request and the final action is
        // chosen below.
        askedForHelp = askedForHelp || line.action == CommandLine::Action::help;
        askedForVersion = askedForVersion || line.action == CommandLine::Action::version;
        line.action = CommandLine::Action::screenRun;
        if (option->name == "--to") hasAnswers[0] = true;
        if (option->name == "--file") hasAnswers[1] = true;
        if (option->name == "--description") hasAnswers[2] = true;
    }
    // Help wins over version whatever their order, and both skip the checks between options below.
    // The words themselves have all been read by now, so an unknown option is still an error
    // beside --help.
    if (askedForHelp) {
        line.action = CommandLine::Action::help;
        return line;
    }
    if (askedForVersion) {
        line.action = CommandLine::Action::version;
        return line;
    }
    // Checked before the split into mailbox work and job work, so these options get this message
    // in either case.
    if ((line.killFetched || line.answer || line.largestMessage) && !line.fetch)
        throw UsageError("--kill-fetched, --answer and --largest-message go with --fetch");
    // A mailbox setting alone is enough to make this a mailbox run, and settings may also
    // accompany --deliver, --fetch or --queue.
    const bool forMailbox = line.deliver || line.listQueue || line.fetch || !line.mailboxChanges.empty();
    if (forMailbox) {
        if (hasAnswers[0] || hasAnswers[1] || hasAnswers[2] || line.footerLines || line.partSize || !line.chosenParts.empty())
            throw UsageError("--deliver, --fetch, --queue and the mailbox settings go without the job's options");
        // The flags are bools, so their sum is the number of them given: --deliver with --fetch
        // gives 2 and is refused.
        if (line.deliver + line.listQueue + line.fetch > 1)
            throw UsageError("--deliver, --fetch and --queue go one at a time (--fetch --answer delivers)");
        // At most one of the three is set here, so the order of the cases does not matter; with
        // none of them, only mailbox settings brought the run here.
        line.action = line.fetch       ? CommandLine::Action::fetch
                      : line.deliver   ? CommandLine::Action::deliver
                      : line.listQueue ? CommandLine::Action::listQueue
                                       : CommandLine::Action::configureMailbox;
        return line;
    }
    // Reached only without any mailbox option, where these three would have no effect;
    // "--no-verify" alone ends here.
    if (line.forEveryStation || !line.verify || !line.transcript.empty())
        throw UsageError("--for-all-stations, --no-verify and --transcript go with --deliver or the mailbox settings");
    // The two are given together or not at all; when they differ, the one that is present names
    // the one that is missing.
    if (hasAnswers[0] != hasAnswers[1]) throw UsageError(hasAnswers[0] ? "--to needs --file" : "--file needs --to");
    if (hasAnswers[2] && !hasAnswers[0]) throw UsageError("--description needs --to and --file");
    // Comes before the test of footerLines: with --configure, --to and --file together the run is
    // a scripted one, and footerLines stays set beside it. Without answers and footer lines the
    // action remains screenRun, where --parts and --part-size are still allowed.
    if (hasAnswers[0]) {
        line.action = CommandLine::Action::scriptedRun;
    } else if (line.footerLines) {
        if (line.partSize || !line.chosenParts.empty())
            throw UsageError("--configure takes --parts and --part-size only with --to and --file");
        line.action = CommandLine::Action::configure;
    }
    return line;
}

// Also the beginning of helpText, so a changed form of the command needs editing only here.
const std::string_view usageText =
    "Usage: kwikup [--parts LIST] [--part-size BYTES]\n"
    "       kwikup --to DEST --file PATH [--description TEXT]\n"
    "              [--parts LIST] [--part-size BYTES]\n"
    "       kwikup --configure LINE1 LINE2 [--to DEST --file PATH ...]\n"
    "       kwikup --deliver [--no-verify] [--transcript FILE] [SETTINGS]\n"
    "       kwikup --fetch [--kill-fetched] [--answer] [--largest-message BYTES]\n"
    "              [--transcript FILE] [SETTINGS]\n"
    "       kwikup --queue\n"
    "       kwikup SETTINGS [--for-all-stations]\n";

std::string helpText() {
    // The leading std::string makes each + below a string concatenation. The part sizes and the
    // largest message come from the constants and defaults in the code, but the wait of 60
    // seconds, the 60 characters of a description and the exit statuses are plain text that must
    // be kept in step by hand.
    return std::string(usageText) +
           "Prepares the upload of a file to a packet-radio mailbox, in the current\n"
           "directory (the station directory): the file as 7plus messages, then an info\n"
           "mail, in tsthost.in.\n"
           "\n"
           "Without --to and --file, kwikup asks its three questions on an 80 x 25 screen;\n"
           "F2 at the start screen sets the two footer lines of every message. With them,\n"
           "the job runs without the screen (a scripted run): the answers are checked as\n"
           "the questions check them, a refusal or failure is told on standard error, the\n"
           "batch's messages go to standard output, and nothing waits.\n"
           "\n"
           "  --to DEST                the destination, the mailbox send command\n"
           "                           (such as \"SB ALL@EU\")\n"
           "  --file PATH              the file to send; a 7plus error report (TOOL.ERR,\n"
           "                           with TOOL.E01 ... joined to it) is answered with\n"
           "                           the correction made from its original, when it\n"
           "                           is for an upload that uploads.rec records\n"
           "  --description TEXT       the info mail's description, at most 60 characters\n"
           "  --parts LIST             only these parts, such as 3,5 or 2-4: to send lost\n"
           "                           parts again\n"
           "  --part-size BYTES        the bytes of one part, " + std::to_string(smallestPartSize) + " to " +
           std::to_string(largestPartSize) + " (default " + std::to_string(RunState().partSize) + ")\n"
           "  --configure LINE1 LINE2  write format.def with these two footer lines, as\n"
           "                           F2 does\n"
           "  --deliver                send the queued uploads to the mailbox, message by\n"
           "                           message, each acknowledged and read back; a run cut\n"
           "                           short is taken up where it stopped\n"
           "  --no-verify              leave the reading back out (for slow radio links)\n"
           "  --transcript FILE        write the session with the mailbox to FILE, the\n"
           "                           password hidden\n"
           "  --fetch                  read the station's unread messages into inbox/, one\n"
           "                           file a message named by its number, and take out\n"
           "                           and decode their 7plus files there; error reports\n"
           "                           for files this station sent are named\n"
           "  --kill-fetched           kill each message at the mailbox once it is saved\n"
           "  --answer                 then answer those reports with their corrections,\n"
           "                           mail the .err of each incomplete download back to\n"
           "                           its sender (once), and deliver them\n"
           "  --largest-message BYTES  keep no message larger than this (default " +
           std::to_string(defaultLargestMessage) + ")\n"
           "  --queue                  list the uploads that wait for delivery (tsthost.in\n"
           "                           is copied into outbox/ and named in uploads.rec)\n"
           "\n"
           "Mailbox settings (SETTINGS), kept in mailbox.cfg in the station directory, or\n"
           "with --for-all-stations in ~/.config/kwikup/mailbox.cfg:\n"
           "  --mailbox HOST[:PORT]    the mailbox's telnet address (port 23 unless given)\n"
           "  --link-program COMMAND   or a program whose input and output are the link,\n"
           "                           such as 'axcall 1 DB0ABC'\n"
           "  --call CALL              the station's call sign\n"
           "  --password-file PATH     the file that holds the password; only its owner\n"
           "                           may read it (chmod 600)\n"
           "  --name, --town, --home-bbs, --zip VALUE\n"
           "                           the answers to a first login's questions\n"
           "  --wait SECONDS           how long the mailbox may take to answer (60)\n"
           "\n"
           "  -h, --help               show this help and end\n"
           "  -V, --version            show the version and end\n"
           "  --                       end the options\n"
           "\n"
           "Exit status:\n"
           "  0  done: tsthost.in holds this run's upload, or --configure wrote\n"
           "     format.def; the screen run ends with 0 by every road once its screen\n"
           "     is shown\n"
           "  1  the file could not be coded; tsthost.in does not hold this run's upload\n"
           "  2  the command line is wrong\n"
           "  3  an answer was refused, with the question's warning\n"
           "  4  format.def is missing or not whole: configure with F2 or --configure\n"
           "  5  another kwikup is running in this directory\n"
           "  6  the terminal is smaller than 80 x 25\n"
           "  7  a job file could not be written, or the command interpreter not started;\n"
           "     --deliver: the record or the outbox could not be written\n"
           "  10 --deliver: no mailbox or call sign is configured, or the password file\n"
           "     is refused\n"
           "  11 the mailbox refused the login, or asked what is not configured\n"
           "  12 the mailbox refused a message; the rest was not sent\n"
           "  13 the connection was lost or the mailbox fell silent: --deliver again\n"
           "     sends only what was not acknowledged\n"
           "  14 a message read back differed from what was sent, also when sent again\n"
           "  15 --fetch: a message was passed over (too large, not read whole), or 7plus\n"
           "     could not decode what came; the others are in inbox/\n"
           "\n"
           "The job's encoder is the one KWIKUP_ENCODER names, else 7plus on the PATH;\n"
           "never one in the station directory.\n"
           "\n"
           "The manual pages kwikup(1) and 7plus(1) tell the rest: man kwikup, or in the\n"
           "source tree before installing, man -l doc/kwikup.1\n";
}

// Calls the overload that takes the program's name, not itself.
std::string versionText() { return versionText("kwikup"); }

// Gives the text that results when `value` is typed, so that a value from the command line goes
// through the same decoding as keys. Nothing is returned as soon as one character cannot be
// written.
std::optional<std::string> typedText(std::string_view value, bool utf8) {
    KeyDecoder decoder(utf8);
    std::vector<std::string> keys;
    decoder.feed(value, keys);
    // Tells the decoder that no more bytes follow, so that a sequence left unfinished at the end
    // of the value is settled before the keys are read.
    decoder.timeOut(keys);
    std::string text;
    for (const std::string& key : keys) {
        if (key == unwritableCharacterKey) return std::nullopt;
        // Keys of one byte are text. Longer ones, such as the two bytes '\0' and '\x0f' that stand
        // for the back-tab key, are left out without an error.
        if (key.size() == 1) text += key;
    }
    return text;
}

}  // namespace kwikup
