// Reads a raw binary array file (values of T back to back, no header) into
// memory, reversing every value's bytes when the file was written on a host
// of the other byte order. The suite uses T = Double.
//
// Byte-order argument: "Swap" always swaps; "big" and "little" name the
// file's byte order and swap when the host's is the other one; any other
// text ("None", "NoSwap", ...) reads values as stored.
//
// The block and target forms read straight into memory the caller owns (the
// vectors of the spectra of an array, say): no whole-file buffer is made,
// zero-filled and copied out, which on a large file costs more than the read.
#ifndef KOLTA_NEUTRONREADBINARYDATA_HH
#define KOLTA_NEUTRONREADBINARYDATA_HH

#include "core/CollectArchitecture.hh"
#include "core/KoltaTypes.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class NeutronReadBinaryData {
public:
    explicit NeutronReadBinaryData(std::string mode);
    ~NeutronReadBinaryData() {}

    // Replaces the array Buffer holds (array delete when not null) by a new
    // one with the file's values and gives their number. On failure Buffer
    // gets a new array of one zero and the result is 0.
    UInt8 ReadData(std::string FileName, T*& Buffer);
    // The file's values; empty on failure.
    std::vector<T> ReadData(std::string FileName);
    // A place for `second` values at `first`, owned by the caller.
    typedef std::pair<T*, size_t> Block;
    // Fills the blocks in order with the file's values, front to back; the
    // file's values past the blocks are not read and blocks past the file's
    // end keep what they held. Gives the number of values the file holds,
    // or 0 with the reports of ReadData when it cannot be read.
    UInt8 ReadData(std::string FileName, const std::vector<Block>& blocks);
    // A vector to which `second` values are to be appended.
    typedef std::pair<std::vector<T>*, size_t> Target;
    // Appends the file's values to the targets in order, front to back,
    // through one small buffer, so each vector is written once and never
    // zero-filled first (reserve them to spare reallocations). Every target
    // gets its full count: zeros where the file ends early or a read fails.
    // Gives the number of values the file holds, or 0 with the reports of
    // ReadData when it cannot be read (the targets then get nothing).
    UInt8 ReadData(std::string FileName, const std::vector<Target>& targets);

    Int4 PutSwapMode() const { return _SwapMode; }

private:
    static void _SwapBytes(T* v, UInt8 n);
    static void _FailureEnding(T*& Buffer);
    // The file's size in values after the checks of ReadData, which
    // reports and gives false when it cannot be read.
    static Bool _Size(const std::string& FileName, UInt8& n, Bool& isDirectory);
    // Reads into the blocks until they are full or the file ends; false
    // when it ends or fails first.
    static Bool _ReadBlocks(int fd, const std::vector<Block>& blocks);
    // Appends to the targets until they are full or the file ends; false
    // when it ends or fails first, after which the targets are not full.
    Bool _AppendTargets(int fd, const std::vector<Target>& targets, UInt8 count) const;

    Int4 _SwapMode;
};

template <typename T>
NeutronReadBinaryData<T>::NeutronReadBinaryData(std::string mode) : _SwapMode(0) {
    if (mode == "Swap") {
        _SwapMode = 1;
    } else if (mode == "big" || mode == "little") {
        CollectArchitecture arch;
        std::string host = arch.PutEndian();
        _SwapMode = (mode == "big" && host == "little") || (mode == "little" && host == "big") ? 1 : 0;
    }
}

template <typename T>
void NeutronReadBinaryData<T>::_FailureEnding(T*& Buffer) {
    delete[] Buffer;
    Buffer = new T[1]();
}

template <typename T>
void NeutronReadBinaryData<T>::_SwapBytes(T* v, UInt8 n) {
    for (UInt8 i = 0; i < n; ++i) {
        unsigned char* b = reinterpret_cast<unsigned char*>(v + i);
        std::reverse(b, b + sizeof(T));
    }
}

template <typename T>
Bool NeutronReadBinaryData<T>::_Size(const std::string& FileName, UInt8& n, Bool& isDirectory) {
    static const char* const name = "NeutronReadBinaryData::ReadData( Char, T ** )";
    n = 0;
    isDirectory = false;
    struct stat st;
    if (::stat(FileName.c_str(), &st) != 0) {
        std::cout << name << std::endl;
        std::cout << "The size of the target file cannot be obtained." << std::endl;
        std::cout << "Please check the existence of the data file." << std::endl;
        return false;
    }
    const UInt8 size = static_cast<UInt8>(st.st_size);
    if (size % sizeof(T) != 0) {
        std::cout << name << std::endl;
        std::cout << "Your target file of " << FileName << " may be broken. "
                  << "Check its data type and file size !" << std::endl;
        return false;
    }
    if (size == 0) {
        std::cout << name << std::endl;
        std::cout << "The size of " << FileName << " is zero." << std::endl;
        return false;
    }
    n = size / sizeof(T);
    // A directory has a size too but no values to read.
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

template <typename T>
UInt8 NeutronReadBinaryData<T>::ReadData(std::string FileName, T*& Buffer) {
    UInt8 n = 0;
    Bool isDirectory = false;
    if (!_Size(FileName, n, isDirectory)) {
        _FailureEnding(Buffer);
        return 0;
    }
    std::FILE* fp = isDirectory ? NULL : std::fopen(FileName.c_str(), "r");
    T* data = fp == NULL ? NULL : new (std::nothrow) T[n]();  // zeros past a short read
    if (data == NULL) {
        if (fp != NULL) std::fclose(fp);
        std::cout << "Can not open input file." << std::endl;
        _FailureEnding(Buffer);
        return 0;
    }
    delete[] Buffer;
    Buffer = data;
    if (std::fread(Buffer, sizeof(T), n, fp) < n) std::cout << "Can not read input file." << std::endl;
    std::fclose(fp);
    if (_SwapMode == 1) _SwapBytes(Buffer, n);
    return n;
}

template <typename T>
Bool NeutronReadBinaryData<T>::_ReadBlocks(int fd, const std::vector<Block>& blocks) {
    // readv takes at most IOV_MAX (1024 on Linux) pieces and may stop early;
    // k and done say how far the blocks are filled.
    const size_t pieces = 1024;
    std::vector<struct iovec> iov;
    iov.reserve(std::min(pieces, blocks.size()));
    size_t k = 0, done = 0;
    while (true) {
        while (k < blocks.size() && done == blocks[k].second * sizeof(T)) {
            ++k;
            done = 0;
        }
        if (k == blocks.size()) return true;
        iov.clear();
        for (size_t j = k, skip = done; j < blocks.size() && iov.size() < pieces; ++j, skip = 0) {
            const size_t bytes = blocks[j].second * sizeof(T);
            if (bytes > skip) {
                struct iovec piece;
                piece.iov_base = reinterpret_cast<char*>(blocks[j].first) + skip;
                piece.iov_len = bytes - skip;
                iov.push_back(piece);
            }
        }
        const ssize_t got = ::readv(fd, iov.data(), static_cast<int>(iov.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (size_t left = static_cast<size_t>(got); left > 0;) {
            const size_t room = blocks[k].second * sizeof(T) - done;
            if (left < room) {
                done += left;
                break;
            }
            left -= room;
            ++k;
            done = 0;
        }
    }
}

template <typename T>
UInt8 NeutronReadBinaryData<T>::ReadData(std::string FileName, const std::vector<Block>& blocks) {
    UInt8 n = 0;
    Bool isDirectory = false;
    if (!_Size(FileName, n, isDirectory)) return 0;
    const int fd = isDirectory ? -1 : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cout << "Can not open input file." << std::endl;
        return 0;
    }
    // Only as many values as the file holds are asked for.
    std::vector<Block> wanted;
    wanted.reserve(blocks.size());
    UInt8 room = n;
    for (size_t k = 0; k < blocks.size() && room > 0; ++k) {
        const UInt8 take = std::min<UInt8>(room, blocks[k].second);
        if (take > 0) wanted.push_back(Block(blocks[k].first, static_cast<size_t>(take)));
        room -= take;
    }
    if (!_ReadBlocks(fd, wanted)) std::cout << "Can not read input file." << std::endl;
    ::close(fd);
    if (_SwapMode == 1) {
        for (size_t k = 0; k < wanted.size(); ++k) _SwapBytes(wanted[k].first, wanted[k].second);
    }
    return n;
}

template <typename T>
std::vector<T> NeutronReadBinaryData<T>::ReadData(std::string FileName) {
    T* buf = NULL;
    UInt8 n = ReadData(FileName, buf);
    std::vector<T> out(buf, buf + n);
    delete[] buf;
    return out;
}

template <typename T>
Bool NeutronReadBinaryData<T>::_AppendTargets(int fd, const std::vector<Target>& targets, UInt8 count) const {
    // 256 KiB stays in the cache between the read and the copies out.
    const size_t capacity = (size_t(256) << 10) / sizeof(T);
    std::unique_ptr<T[]> buffer(new T[capacity]);
    char* raw = reinterpret_cast<char*>(buffer.get());
    size_t k = 0, given = 0;  // target k has got `given` of its values
    while (count > 0) {
        const size_t bytes = static_cast<size_t>(std::min<UInt8>(count, capacity)) * sizeof(T);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t r = ::read(fd, raw + got, bytes - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        const size_t values = got / sizeof(T);
        if (_SwapMode == 1) _SwapBytes(buffer.get(), values);
        const T* p = buffer.get();
        for (size_t left = values; left > 0;) {
            const size_t take = std::min(left, targets[k].second - given);
            targets[k].first->insert(targets[k].first->end(), p, p + take);
            p += take;
            left -= take;
            given += take;
            if (given == targets[k].second) {
                ++k;
                given = 0;
            }
        }
        count -= values;
        if (got < bytes) return false;
    }
    return true;
}

template <typename T>
UInt8 NeutronReadBinaryData<T>::ReadData(std::string FileName, const std::vector<Target>& targets) {
    UInt8 n = 0;
    Bool isDirectory = false;
    if (!_Size(FileName, n, isDirectory)) return 0;
    const int fd = isDirectory ? -1 : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cout << "Can not open input file." << std::endl;
        return 0;
    }
    UInt8 wanted = 0;
    std::vector<size_t> before(targets.size());
    for (size_t k = 0; k < targets.size(); ++k) {
        wanted += targets[k].second;
        before[k] = targets[k].first->size();
    }
    if (!_AppendTargets(fd, targets, std::min(n, wanted))) std::cout << "Can not read input file." << std::endl;
    ::close(fd);
    for (size_t k = 0; k < targets.size(); ++k) targets[k].first->resize(before[k] + targets[k].second, T());
    return n;
}

#endif
