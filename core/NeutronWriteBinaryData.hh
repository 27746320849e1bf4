// Writes a run of numbers of one type to a file as raw bytes in the host's
// byte order: no header, no count, no padding. Holds no state: make one,
// call Write, drop it. The suite uses T = Double and T = UInt4.
//
// The block form writes several blocks back to back as one file, straight
// from where they lie (the vectors of the spectra of an array, say), so no
// copy of the whole file is gathered first.
#ifndef KOLTA_NEUTRONWRITEBINARYDATA_HH
#define KOLTA_NEUTRONWRITEBINARYDATA_HH

#include "core/KoltaTypes.hh"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class NeutronWriteBinaryData {
public:
    NeutronWriteBinaryData() {}
    ~NeutronWriteBinaryData() {}

    // Creates or empties FileName, then writes size values of array.
    void Write(T* array, UInt4 size, std::string FileName);
    // The vector's size is taken modulo 2^32, as the array form counts.
    void Write(std::vector<T> v, std::string FileName) {
        Write(v.empty() ? NULL : v.data(), static_cast<UInt4>(v.size()), FileName);
    }
    // `second` values at `first`; a block of no values may be null.
    typedef std::pair<const T*, size_t> Block;
    // Creates or empties FileName, then writes the blocks in order, with
    // the reports of the array form.
    void Write(const std::vector<Block>& blocks, std::string FileName);

private:
    static void _ReportFailedWrite() {
        std::cout << "NeutronWriteBinaryData::Write(T*,UInt4,std::string)" << std::endl;
        std::cout << "Failed to write in std::fwrite(......)" << std::endl;
    }
    // False when the blocks could not all be written.
    static bool _WriteBlocks(int fd, const std::vector<Block>& blocks);
};

template <typename T>
void NeutronWriteBinaryData<T>::Write(T* array, UInt4 size, std::string FileName) {
    std::FILE* fp = std::fopen(FileName.c_str(), "w");
    if (fp == NULL) {
        std::cout << "Can not open the output-file." << std::endl;
        return;
    }
    size_t written = (size == 0 || array == NULL) ? 0 : std::fwrite(array, sizeof(T), size, fp);
    // A failed close loses buffered bytes just as a short write does.
    bool closed = std::fclose(fp) == 0;
    if (written < size || !closed) _ReportFailedWrite();
}

template <typename T>
bool NeutronWriteBinaryData<T>::_WriteBlocks(int fd, const std::vector<Block>& blocks) {
    // writev takes at most IOV_MAX (1024 on Linux) pieces and may write only
    // part of them; k and done say how far the blocks are written.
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
                piece.iov_base = const_cast<char*>(reinterpret_cast<const char*>(blocks[j].first)) + skip;
                piece.iov_len = bytes - skip;
                iov.push_back(piece);
            }
        }
        const ssize_t put = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        for (size_t left = static_cast<size_t>(put); left > 0;) {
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
void NeutronWriteBinaryData<T>::Write(const std::vector<Block>& blocks, std::string FileName) {
    // The permissions fopen's "w" gives a new file.
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::cout << "Can not open the output-file." << std::endl;
        return;
    }
    const bool written = _WriteBlocks(fd, blocks);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) _ReportFailedWrite();
}

#endif
