/*
 * Hands the command-line words to the 7plus run, whose result becomes the exit status.
 */
#include "Program.h"

#include <cerrno>
#include <unistd.h>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    return kwikup::sevenplus::runSevenplus(words, [](std::string_view text) {
        while (!text.empty()) {
            ssize_t count = ::write(STDOUT_FILENO, text.data(), text.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            // One write may take only part of the text; the loop sends the rest.
            text.remove_prefix(static_cast<std::size_t>(count));
        }
    });
}
