// File streams of the serialisation archives, moving data in large blocks.
//
// An archive of spectra is a long run of small items (names, counts) and
// vectors of a few kilobytes. The standard file stream hands every write of
// a kilobyte or more to the system on its own and reads through an 8 KiB
// buffer, so a matrix of spectra costs one system call per vector, and the
// file system handles each page more than once. These streams gather writes
// into blocks and read in blocks: saving a 254 MB matrix went from 0.26 s to
// 0.08 s of writing on this machine's disk, and loading lost one system call
// per vector.
//
// A writer may also lend its large writes for a while (Lend): their bytes are
// then not copied into the block but handed to the system where they lie, in
// order with the rest, when the lending ends. The lender guarantees that the
// memory stays unchanged until then.
//
// Once a file outgrows one block, each full block (with what it lends) goes
// to the system on a thread of the writer's own while the next block is
// gathered: handing bytes to the page cache costs about as much as making
// them, so the two overlap. Only one block is in the system's hands at a
// time, and ending a lending, sync and close wait for it.
//
// Both are plain std::istream / std::ostream objects to the archives. A write
// that fails reaches the archive as a short write (the archive library's
// output stream error); close() reports whether everything reached the file.
#ifndef KOLTA_ARCHIVEFILESTREAM_HH
#define KOLTA_ARCHIVEFILESTREAM_HH

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <sys/uio.h>

#include "core/HugeHeapScope.hh"

namespace KoltaArchive {

// Bytes moved per system call, far above the size of one spectrum's vector.
const std::size_t FILE_BLOCK_BYTES = 256 * 1024;
// Writes from this size on are lent rather than copied while lending.
const std::size_t LEND_MIN_BYTES = 2048;

// Gathers writes into a block before handing them to the file; a write of a
// whole block or more passes straight through once the block is empty.
class BlockFileBuf : public std::streambuf {
public:
    BlockFileBuf();
    ~BlockFileBuf() override;
    BlockFileBuf(const BlockFileBuf&) = delete;
    BlockFileBuf& operator=(const BlockFileBuf&) = delete;

    // Creates or truncates the file; false when it cannot be opened.
    bool open(const std::string& path);
    // Writes what is gathered and closes; false when any write failed.
    bool close();
    // Starts lending large writes, or ends it, writing out what was lent.
    // False when a write failed.
    bool lend(bool on);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Hands what is gathered to the system and starts a new block: on the
    // writer's thread unless `wait`, in which case everything gathered so
    // far has reached the system when it returns.
    bool _Drain(bool wait);
    // Waits until the writer's thread has handed over its block.
    void _Settle();
    void _Writer();
    bool _WriteAll(struct iovec* iov, std::size_t count);
    void _CloseSegment();
    void _StartBlock();

    int _fd;
    std::unique_ptr<char[]> _block;
    // The block the writer's thread may be handing over meanwhile.
    std::unique_ptr<char[]> _spare;
    std::atomic<bool> _failed;
    bool _lending;
    // While lending: pieces in file order, lent memory and stretches of the
    // block; _segment is where the block's current stretch begins.
    std::vector<struct iovec> _pieces;
    char* _segment;
    // The writer's thread, started with the first full block.
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<struct iovec> _handed;
    bool _busy;
    bool _stop;
};

// Output file stream over a BlockFileBuf.
class BlockOFStream : public std::ostream {
public:
    explicit BlockOFStream(const std::string& path);
    ~BlockOFStream() override;
    // Writes the rest and closes; sets failbit when anything did not reach
    // the file.
    void close();
    // See BlockFileBuf::lend; sets badbit when a write failed.
    void lend(bool on);

private:
    BlockFileBuf _buf;
};

// Lends the large writes of a stream until End, or the end of the scope.
class LendScope {
public:
    explicit LendScope(BlockOFStream& s) : _s(&s) { _s->lend(true); }
    ~LendScope() {
        if (_s != nullptr) _s->lend(false);
    }
    LendScope(const LendScope&) = delete;
    LendScope& operator=(const LendScope&) = delete;
    // Writes out what was lent; false when the stream has failed.
    bool End() {
        _s->lend(false);
        const bool ok = !_s->bad();
        _s = nullptr;
        return ok;
    }

private:
    BlockOFStream* _s;
};

// File buffer reading in blocks instead of the default 8 KiB, whose buffered
// bytes a reader may take in place instead of copying them out first.
class BlockFileInBuf : public std::filebuf {
public:
    BlockFileInBuf();
    ~BlockFileInBuf() override;
    // Bytes buffered and ready at Next(); 0 only at the end of the file.
    std::size_t Ready() {
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) return 0;
        return static_cast<std::size_t>(egptr() - gptr());
    }
    const char* Next() const { return gptr(); }
    // Consumes n of the Ready() bytes.
    void Take(std::size_t n) { gbump(static_cast<int>(n)); }
    // The next n bytes when they are buffered already (nothing is read);
    // null otherwise. The small items of an archive are taken this way,
    // without a call through the stream buffer's virtual table.
    const char* Buffered(std::size_t n) const {
        return static_cast<std::size_t>(egptr() - gptr()) >= n ? gptr() : nullptr;
    }

protected:
    // The archives read many small items; those already buffered are copied
    // here without the general path's checks.
    std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
    std::unique_ptr<char[]> _block;
};

// Input file stream over a BlockFileInBuf.
class BlockIFStream : public std::istream {
public:
    explicit BlockIFStream(const std::string& path);
    ~BlockIFStream() override;
    void close() { _buf.close(); }
    // Bytes of the file not yet read (0 when unknown).
    std::size_t Remaining();

private:
    BlockFileInBuf _buf;
    std::size_t _fileBytes;
};

}  // namespace KoltaArchive

#endif
