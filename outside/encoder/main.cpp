#include "Program.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    int code = kwikup::sevenplus::runSevenplus(words, std::cout);
    std::cout.flush();
    return code;
}
