#include "facility/GnuplotInterface.hh"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>

namespace {

// Blocks SIGPIPE for the calling thread while a write to the pipe runs, and
// takes back a SIGPIPE that the write raised, so that a gnuplot that has
// ended gives EPIPE instead of ending the process.
class PipeSignalGuard {
public:
    PipeSignalGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_) == 0;
    }
    ~PipeSignalGuard() {
        if (!blocked_) return;
        if (broken && !wasPending_) {
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipeSet_, NULL, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, NULL);
    }
    bool broken = false;

private:
    sigset_t pipeSet_;
    sigset_t old_;
    bool wasPending_ = false;
    bool blocked_ = false;
};

}  // namespace

GnuplotInterface::GnuplotInterface(std::string Command) : _Pipe(popen(Command.c_str(), "w")) {
    if (_Pipe == NULL) std::cout << "Gnuplot interface is not opened." << std::endl;
}

GnuplotInterface::~GnuplotInterface() {
    if (_Pipe == NULL) return;
    PipeSignalGuard guard;
    errno = 0;
    std::fflush(_Pipe);
    guard.broken = errno == EPIPE;
    pclose(_Pipe);
}

void GnuplotInterface::Send(const char* data, size_t bytes, bool flush) {
    if (_Pipe == NULL) return;
    PipeSignalGuard guard;
    errno = 0;
    bool ok = std::fwrite(data, 1, bytes, _Pipe) == bytes;
    if (ok && flush) ok = std::fflush(_Pipe) == 0;
    if (!ok && errno == EPIPE) {
        guard.broken = true;
        std::cout << "GnuplotInterface >> gnuplot has ended; further commands are dropped." << std::endl;
        pclose(_Pipe);
        _Pipe = NULL;
    }
}

// A command is sent up to its first zero byte, as "%s\n" would.
void GnuplotInterface::ExeCommand(std::string Command) {
    std::string line(Command.c_str());
    line += '\n';
    Send(line.data(), line.size(), true);
}

void GnuplotInterface::ExeCommandSave(std::string Command) {
    const std::string line = std::string(Command.c_str()) + '\n';
    Send(line.data(), line.size(), false);
    _History.push_back(Command);
    if (_Pipe != NULL) Send("", 0, true);
}

void GnuplotInterface::SendLines(const std::string& lines) { Send(lines.data(), lines.size(), true); }

void GnuplotInterface::Dump() {
    for (const std::string& c : _History) std::cout << c << std::endl;
}

void GnuplotInterface::Replot() {
    Dump();
    for (const std::string& c : _History) ExeCommand(c);
}

void GnuplotInterface::Save(std::string FileName) {
    // Created when missing, then rewritten from its start.
    FILE* f = std::fopen(FileName.c_str(), "a");
    if (f == NULL) {
        std::cout << "Failed to open " << FileName << std::endl;
        return;
    }
    f = std::freopen(FileName.c_str(), "w", f);
    if (f == NULL) return;
    for (const std::string& c : _History) std::fprintf(f, "%s\n", c.c_str());
    std::fclose(f);
}
