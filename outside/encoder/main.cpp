#include "Program.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A write past the file-size limit fails like one on a full disk instead of killing the
    // program halfway, so that it is reported and nothing partial stays.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> words(argv + 1, argv + argc);
    int code = kwikup::sevenplus::runSevenplus(words, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
