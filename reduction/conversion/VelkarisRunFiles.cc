/*
 * Builds and checks the file names of a run's modules, inspects folders, saves T0 index files and
 * divides event data into chunks to read. Both save functions write the index under a temporary
 * name inside the destination folder and give it its final name after the write and close succeed;
 * one leaves an existing target alone, the other replaces it. Chunk planning goes from a frame
 * count sized by the T0 positions, to the T0 numbers where chunks start, to the pieces of
 * successive files that supply one chunk. Failures come back as return values, and the one state
 * kept between calls is a counter for temporary names.
 */
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// False leaves runName untouched. The two limits fix the length at nine characters, on which the
// name check by position relies: "ABC" and 42 give "ABC000042".
bool VelkarisMakeRunName(const std::string& instCode, UInt4 runNo, std::string* runName) {
    if (instCode.size() != 3 || runNo > 999999) return false;
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%3s%06u", instCode.c_str(), runNo);
    *runName = buf;
    return true;
}

// Pads to at least two and three digits, so DAQ 2 and module 13 give "02_013". Larger numbers
// widen the key instead of being cut.
std::string VelkarisModuleKey(UInt4 daqId, UInt4 modNo) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02u_%03u", daqId, modNo);
    return buf;
}

// A run counts as present when some file name contains its stem, whatever sequence number follows;
// otherwise its "000" file is listed as missing. Runs that cannot be named are skipped and so do
// not appear in the result.
std::vector<std::string> VelkarisMissingModuleFiles(const std::string& instCode, const std::vector<UInt4>& runNumbers,
                                                    const std::string& key, const std::string& ext,
                                                    const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (size_t r = 0; r < runNumbers.size(); ++r) {
        std::string runName;
        if (!VelkarisMakeRunName(instCode, runNumbers[r], &runName)) continue;
        const std::string stem = runName + "_" + key + "_";
        bool found = false;
        for (size_t i = 0; i < files.size() && !found; ++i) found = files[i].find(stem) != std::string::npos;
        if (!found) out.push_back(stem + "000" + ext);
    }
    return out;
}

bool VelkarisIsModuleFileName(const std::string& name, const std::string& ext) {
    // Run name (9), "_", module key (6), "_" and a three-digit number make 20 characters, so a
    // four-character extension starts at index 20. find returns the first occurrence, so a name
    // that also holds ext earlier is rejected.
    return name.size() == 24 && name.find(ext) == 20;
}

bool VelkarisIsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares device and inode, so different spellings or symbolic links to one folder match.
// Checking the type of a is enough, since equal numbers mean the same object.
bool VelkarisIsSameFolder(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Write permission for others decides, even with the sticky bit set (mode 1777). False also covers
// a path that is no folder, so the save functions test VelkarisIsFolder first.
bool VelkarisIsSharedFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0;
}

bool VelkarisListFolder(const std::string& folder, std::vector<VelkarisFolderEntry>* entries) {
    entries->clear();
    DIR* d = opendir(folder.c_str());
    if (d == NULL) return false;
    std::string base = folder;
    if (!base.empty() && base[base.size() - 1] != '/') base += "/";
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        VelkarisFolderEntry entry;
        entry.name = name;
        struct stat st;
        // stat follows links, so a link takes the type of its target. A dangling link stays in the
        // list with both flags false.
        const bool known = stat((base + name).c_str(), &st) == 0;
        entry.isFolder = known && S_ISDIR(st.st_mode);
        entry.isFile = known && S_ISREG(st.st_mode);
        entries->push_back(entry);
    }
    closedir(d);
    return true;
}

namespace {

// Makes folder with mode 0700 unless it is there; true when it is a folder
// afterwards.
bool MakePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST is also given for a plain file of that name, hence the second look.
    return VelkarisIsFolder(folder);
}

// Puts from in place as to without replacing anything: 0 done, 1 to exists,
// -1 failed. Hard links serve where the file system lacks the no-replace rename.
Int4 PublishNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // link also refuses an existing target, so nothing is replaced here either. It leaves the old
    // name in place, which the caller has to unlink.
    if (link(from.c_str(), to.c_str()) == 0) return 0;
    return errno == EEXIST ? 1 : -1;
}

}  // namespace

std::string VelkarisPrivateTempFolder() {
    const std::string user = VelkarisEnvGetUserDir();
    if (user.empty() || !VelkarisIsFolder(user)) return "";
    const std::string ana = user + "/ana";
    const std::string tmp = user + "/" + VELKARISUSERPRIVTEMPORALFILEPATH;
    // ana comes first because mkdir creates no missing parents.
    if (!MakePrivateFolder(ana) || !MakePrivateFolder(tmp)) return "";
    return tmp;
}

namespace {

// Writes the index that tools hold through fd (closed here); the
// outcome codes of T0TreatToolsBase::writeT0IndexEvent.
UInt4 WriteIndexTo(T0TreatToolsBase* tools, int fd, bool sync) {
    std::FILE* fp = fdopen(fd, "wb");
    if (fp == NULL) {
        // A failed fdopen does not take over fd; after success, fclose closes it.
        close(fd);
        return T0TreatToolsBase::kT0IndexCannotWrite;
    }
    const UInt4 saved = T0TreatToolsBase::kT0IndexSaved, failed = T0TreatToolsBase::kT0IndexCannotWrite;
    UInt4 r = tools->writeT0IndexEvent(fp);
    if (r == saved && sync && fsync(fileno(fp)) != 0) r = failed;
    // Buffered data may reach the disk only at fclose, so its failure turns a saved index into a
    // failed one. An earlier failure code is kept.
    if (std::fclose(fp) != 0 && r == saved) r = failed;
    return r;
}

}  // namespace

// Returns 0 when saved, 1 when the target already exists (which is not reported) and -1 on
// failure. Refusals before the staging folder is made are silent too.
Int4 VelkarisSaveT0IndexExclusive(T0TreatToolsBase* tools, const std::string& folder, const std::string& name,
                                  bool privateFile) {
    if (tools == NULL || folder.empty() || name.empty() || name.find('/') != std::string::npos) return -1;
    if (!VelkarisIsFolder(folder) || VelkarisIsSharedFolder(folder)) return -1;
    std::string base = folder;
    if (base[base.size() - 1] != '/') base += "/";
    std::string tmpl = base + ".t0b-XXXXXX";
    if (tmpl.size() + name.size() + 2 >= PATH_MAX) return -1;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp rewrites the X's in place, so it needs a writable, terminated buffer. The folder it
    // makes has mode 0700 and lies inside the destination, which keeps the later rename or link
    // within one file system.
    if (mkdtemp(buf.data()) == NULL) return -1;
    const std::string stage = buf.data();
    const std::string staged = stage + "/" + name;
    const std::string target = base + name;
    Int4 result = -1;
    const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFile ? 0600 : 0666);
    const UInt4 w = fd < 0 ? UInt4(T0TreatToolsBase::kT0IndexCannotOpen) : WriteIndexTo(tools, fd, false);
    if (w == T0TreatToolsBase::kT0IndexSaved) result = PublishNoReplace(staged, target);
    // Said of the final name: the staging folder is gone when the call returns.
    if (result == 0)
        tools->reportT0IndexSave(T0TreatToolsBase::kT0IndexSaved, target);
    else if (result < 0)
        tools->reportT0IndexSave(w == T0TreatToolsBase::kT0IndexSaved ? UInt4(T0TreatToolsBase::kT0IndexCannotWrite) : w,
                                 target);
    // After a rename this finds nothing; after a link it drops the second name, and otherwise the
    // unpublished file. It must precede rmdir, which removes only empty folders.
    unlink(staged.c_str());
    rmdir(stage.c_str());
    return result;
}

Int4 VelkarisSaveT0IndexReplacing(T0TreatToolsBase* tools, const std::string& path) {
    if (tools == NULL || path.empty() || path[path.size() - 1] == '/') return -1;
    const size_t slash = path.rfind('/');
    // The slash is kept so that "/x" yields the folder "/" and not an empty string.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!VelkarisIsFolder(folder) || VelkarisIsSharedFolder(folder) || folder.size() + name.size() + 16 >= PATH_MAX) {
        tools->reportT0IndexSave(T0TreatToolsBase::kT0IndexCannotOpen, path);
        return -1;
    }
    // A hidden name beside the target, so that the rename stays within one
    // file system and no search takes the half-written file for an index.
    const std::string stem = (slash == std::string::npos ? std::string() : folder) + "." + name + ".";
    std::string staged;
    int fd = -1;
    static std::atomic<unsigned> serial(0);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        // The process id separates processes and the atomic counter separates threads: "/d/a.idx"
        // in process 812 first tries "/d/.a.idx.812-0". Only a name already taken leads to another
        // attempt.
        std::snprintf(suffix, sizeof(suffix), "%d-%u", static_cast<int>(getpid()), serial.fetch_add(1));
        staged = stem + suffix;
        fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        tools->reportT0IndexSave(T0TreatToolsBase::kT0IndexCannotOpen, path);
        return -1;
    }
    // The replaced file keeps its access rights (a private index stays private).
    struct stat st;
    // lstat, because rename replaces a symbolic link itself, not its target. This must come before
    // WriteIndexTo, which closes fd.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 0777);
    UInt4 w = WriteIndexTo(tools, fd, true);
    if (w == T0TreatToolsBase::kT0IndexSaved && rename(staged.c_str(), path.c_str()) != 0)
        w = T0TreatToolsBase::kT0IndexCannotWrite;
    // On failure the old target is still intact and only the staged file goes; after a successful
    // rename that name no longer exists.
    if (w != T0TreatToolsBase::kT0IndexSaved) unlink(staged.c_str());
    tools->reportT0IndexSave(w, path);
    return w == T0TreatToolsBase::kT0IndexSaved ? 0 : -1;
}

UInt4 VelkarisFramesPerChunk(const std::vector<UInt8>& t0Index, bool ignoreEmptyFile) {
    if (t0Index.empty()) return 1;
    Double a = 1.0;
    if (!ignoreEmptyFile) {
        const UInt8 span = t0Index.back() >= t0Index.front() ? t0Index.back() - t0Index.front() : 0;
        // Mean distance between T0 positions in units of 10000: 1000 entries spanning 20000000
        // give a = 2, hence 750 frames per chunk.
        a = (static_cast<Double>(span) / static_cast<Double>(t0Index.size())) / 10000.0;
    }
    // Every T0 at one position: nothing to size the chunk by, so the
    // fallback of an ordinary event rate.
    const Double x = (a > 0.0) ? 1500.0 / a : 1500.0;
    if (!(x >= 1.0)) return 1;
    // Converting a double too large for UInt4 is undefined, so it is capped first: 1000 entries
    // spanning 1 give 1.5e10.
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<UInt4>(x);
}

std::vector<UInt8> VelkarisChunkStarts(size_t numOfT0, UInt4 framesPerChunk) {
    std::vector<UInt8> starts(1, 0);
    if (numOfT0 <= 1) return starts;
    const UInt8 last = numOfT0 - 1;
    const UInt8 f = framesPerChunk == 0 ? 1 : framesPerChunk;
    // Stopping short of last avoids listing it twice: 10 T0s by 4 give 0, 4, 8, 9, and 9 T0s give
    // 0, 4, 8. A step of 0 would never end, hence the minimum of 1.
    for (UInt8 p = f; p < last; p += f) starts.push_back(p);
    starts.push_back(last);
    return starts;
}

// Takes what each file still has from offset on, then continues at record 0 of the next. With
// files of 100, 50 and 80 records, 70 records from offset 90 of file 0 become 10, 50 and 10.
// Asking for 200 yields the 140 there are and sets beyondEnd.
std::vector<VelkarisReadPart> VelkarisSplitChunk(const std::vector<UInt8>& fileRecords, size_t file, UInt8 offset,
                                                 UInt8 records, bool* beyondEnd) {
    std::vector<VelkarisReadPart> parts;
    *beyondEnd = false;
    if (file >= fileRecords.size()) {
        *beyondEnd = records > 0;
        return parts;
    }
    UInt8 left = records;
    while (true) {
        // An offset past the file's end counts as nothing available, avoiding unsigned wraparound.
        // Such a file, or an empty one, still adds a part of 0 records.
        const UInt8 avail = fileRecords[file] > offset ? fileRecords[file] - offset : 0;
        VelkarisReadPart part;
        part.file = file;
        part.firstRecord = offset;
        if (avail >= left) {
            part.records = left;
            parts.push_back(part);
            return parts;
        }
        part.records = avail;
        parts.push_back(part);
        if (file + 1 >= fileRecords.size()) {
            *beyondEnd = true;
            return parts;
        }
        left -= avail;
        ++file;
        offset = 0;
    }
}
