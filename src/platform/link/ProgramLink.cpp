#include "platform/link/ProgramLink.h"

#include "platform/link/DescriptorLink.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwikup {

namespace {

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

// Whether the child has ended by `deadline`.
bool reaped(pid_t child, LinkClock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return true;
        if (LinkClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class ProgramLink : public Link {
public:
    ProgramLink(pid_t child, int toProgram, int fromProgram)
        : child_(child), toProgram_(toProgram), fromProgram_(fromProgram) {}
    ~ProgramLink() override { close(); }

    Reading read(std::string& into, LinkClock::time_point deadline) override {
        if (fromProgram_ < 0) return Reading::ended;
        return readChunk(fromProgram_, into, deadline);
    }

    bool write(std::string_view bytes, LinkClock::time_point deadline) override {
        return toProgram_ >= 0 && writeAll(toProgram_, bytes, deadline);
    }

    void close() override {
        if (child_ < 0) return;
        closeDescriptor(toProgram_);
        closeDescriptor(fromProgram_);
        using namespace std::chrono_literals;
        if (!reaped(child_, LinkClock::now() + 2s)) {
            ::kill(child_, SIGTERM);
            if (!reaped(child_, LinkClock::now() + 1s)) {
                ::kill(child_, SIGKILL);
                reaped(child_, LinkClock::now() + 1s);
            }
        }
        child_ = -1;
    }

private:
    pid_t child_;
    int toProgram_;
    int fromProgram_;
};

}  // namespace

std::unique_ptr<Link> openProgramLink(const std::vector<std::string>& words, std::string& why) {
    if (words.empty()) {
        why = "no program named";
        return nullptr;
    }
    int input[2];
    int output[2];
    int report[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        ::close(input[0]);
        ::close(input[1]);
        return nullptr;
    }
    std::vector<char*> arguments;
    for (const std::string& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        // Only its standard descriptors reach the program.
        ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(arguments[0], arguments.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(input[0]);
    ::close(output[1]);
    ::close(report[1]);
    if (child < 0) {
        ::close(input[1]);
        ::close(output[0]);
        ::close(report[0]);
        why = std::strerror(forkError);
        return nullptr;
    }
    int error = 0;
    ssize_t told = 0;
    do told = ::read(report[0], &error, sizeof error);
    while (told < 0 && errno == EINTR);
    ::close(report[0]);
    if (told == sizeof error) {
        ::close(input[1]);
        ::close(output[0]);
        ::waitpid(child, nullptr, 0);
        why = "cannot start " + words[0] + ": " + std::strerror(error);
        return nullptr;
    }
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    return std::make_unique<ProgramLink>(child, input[1], output[0]);
}

}  // namespace kwikup
