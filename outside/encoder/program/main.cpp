#include "program/Program.h"
#include "platform/WholeWrite.h"

#include <csignal>
#include <unistd.h>

namespace {

kwikup::sevenplus::Printer printerTo(int descriptor) {
    return [descriptor](std::string_view text) { kwikup::writeWhole(descriptor, text); };
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails like one on a full disk instead of killing the
    // program halfway, so that it is reported and nothing partial stays.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> words(argv + 1, argv + argc);
    return kwikup::sevenplus::runSevenplus(words, printerTo(STDOUT_FILENO), printerTo(STDERR_FILENO));
}
