/*
 * Stores a text in a newly created file that is opened to its owner only, and returns the path.
 * The folder is the caller's or the one VelkarisPrivateTempDir finds or makes, and names are tried
 * in turn until one is free. A failure is logged by the writing function and gives an empty path.
 */
#include "reduction/environment/VelkarisPrivateTempFile.hh"

#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried before giving up when the ones of the next seconds are taken.
const unsigned kTries = 1000;

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string VelkarisPrivateTempDir() {
    std::string found = FindTempFilePath("", "");
    if (!found.empty()) return found;
    const std::string user = VelkarisEnvGetUserDir();
    if (user.empty()) return "";
    std::string path = user;
    const std::string sub = VELKARISUSERPRIVTEMPORALFILEPATH;
    size_t start = 0;
    // Makes one level per round: for "ana/tmp" first "ana" (start moves to 4), then "ana/tmp"
    // (start becomes 8, past the size of 7). EEXIST is no failure, since the folder may be there
    // already.
    while (start <= sub.size()) {
        size_t slash = sub.find('/', start);
        if (slash == std::string::npos) slash = sub.size();
        path += "/" + sub.substr(start, slash - start);
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return "";
        start = slash + 1;
    }
    // EEXIST is also given for a plain file of that name, so the last level is checked to be a
    // folder.
    return IsFolder(path) ? path : "";
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only a part: with 4 of 10 bytes done, the next call starts at offset 4
        // with 6 left.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string VelkarisWritePrivateTempFile(const std::string& pattern, const std::string& folder, const std::string& text,
                                         const std::string& tag, const std::string& what) {
    const std::string failed = tag + " Fails to save temporal " + what + " file as ";
    std::string dir = folder;
    if (dir.empty()) {
        dir = VelkarisPrivateTempDir();
        if (dir.empty()) {
            VelkarisError(failed + "a file of the private folder: the user's " + VELKARISUSERPRIVTEMPORALFILEPATH +
                          " cannot be had");
            return "";
        }
    }
    char pid[32];
    snprintf(pid, sizeof pid, "%u", static_cast<unsigned>(getpid()));
    const unsigned long now = static_cast<unsigned long>(time(NULL));
    for (unsigned k = 0; k < kTries; ++k) {
        char sec[32];
        snprintf(sec, sizeof sec, "%u", static_cast<unsigned>((now + k) % 1000000UL));
        char name[100];
        // The pattern must take two strings, the process id first. snprintf returns the uncut
        // length, so 100 or more means the name did not fit.
        const int length = snprintf(name, sizeof name, pattern.c_str(), pid, sec);
        if (length < 0 || static_cast<size_t>(length) >= sizeof name) {
            VelkarisError(failed + dir + "/" + " : the file name is longer than " + std::to_string(sizeof name - 1) +
                          " characters");
            return "";
        }
        const std::string path = dir + "/" + name;
        if (path.size() > VELKARIS_TEMPFILE_MAX_PATH) {
            VelkarisError(failed + path + " : the path is longer than " +
                          std::to_string(VELKARIS_TEMPFILE_MAX_PATH) + " characters");
            return "";
        }
        // O_EXCL makes the check and the creation one step, so two processes cannot create the
        // same file, and a link of that name counts as taken.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            VelkarisError(failed + path);
            return "";
        }
        const bool written = WriteAll(fd, text);
        // close comes first in the test so that the descriptor is released after a failed write
        // too; the incomplete file is then removed.
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            VelkarisError(failed + path);
            return "";
        }
        return path;
    }
    VelkarisError(failed + dir + "/" + " : no free name");
    return "";
}
