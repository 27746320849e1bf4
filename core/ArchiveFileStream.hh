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
// them, so the two overlap. One block is in the system's hands at a time and
// one more may wait for it; ending a lending, sync and close wait for both.
//
// Both are plain std::istream / std::ostream objects to the archives. A write
// that fails reaches the archive as a short write (the archive library's
// output stream error); close() reports whether everything reached the file.
#ifndef KOLTA_ARCHIVEFILESTREAM_HH
#define KOLTA_ARCHIVEFILESTREAM_HH

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // The block being gathered: _block, or one of _blocks once the writer's
    // thread runs (one being written, one waiting, one gathered).
    char* _current;
    std::vector<std::unique_ptr<char[]> > _blocks;
    std::atomic<bool> _failed;
    bool _lending;
    // While lending: pieces in file order, lent memory and stretches of the
    // block; _segment is where the block's current stretch begins.
    std::vector<struct iovec> _pieces;
    char* _segment;
    // The writer's thread, started with the first full block.
    // The flags are changed under the lock and read while spinning.
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    int _sleepers;
    std::vector<struct iovec> _next;  // the batch waiting for the thread
    char* _nextBlock;
    std::vector<char*> _free;  // blocks written out
    std::atomic<bool> _queued;
    std::atomic<bool> _writing;
    std::atomic<bool> _stop;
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

// Appends k elements whose bytes lie at `from`, at any alignment, to t,
// which has room for them. The bytes are copied into the vector's own
// reserved room and appended from there onto themselves, in cache: one copy
// into memory the load has not touched yet. Appending through a stack block
// copied every payload twice out of cache; resizing first zero-filled the
// storage before the copy.
template <class U, class A>
void AppendBytes(std::vector<U, A>& t, const char* from, std::size_t k) {
    U* room = t.data() + t.size();
    std::memcpy(static_cast<void*>(room), from, k * sizeof(U));
    t.insert(t.end(), room, room + k);
}

// File buffer reading in blocks instead of the default 8 KiB, whose buffered
// bytes a reader may take in place instead of copying them out first.
//
// While ReadAhead is on, the next few blocks are read on a thread of the
// buffer's own as the current one is used: the copy out of the page cache
// then no longer adds to the reader's own work. The sixteen bytes before
// each block stay available for putting characters back.
//
// While reading ahead, a vector of numbers whose bytes lie whole in the
// current block may be handed to a second thread, which copies the bytes in
// (Defer): on a large load, filling the storage of the spectra is most of
// the work, and the reader goes on with the next items meanwhile. A block is
// read over only once everything handed from it is done; Settle waits for
// all of it.
class BlockFileInBuf : public std::streambuf {
public:
    BlockFileInBuf();
    ~BlockFileInBuf() override;
    BlockFileInBuf(const BlockFileInBuf&) = delete;
    BlockFileInBuf& operator=(const BlockFileInBuf&) = delete;

    // Opens the file for reading; false when it cannot be opened.
    bool open(const std::string& path);
    void close();
    // Size of the open file (0 when unknown).
    std::size_t FileBytes() const { return _fileBytes; }
    // Starts or stops reading ahead; nothing read is lost either way, and
    // stopping settles what was handed over (see Settle).
    void ReadAhead(bool on);

    // True when Defer may be called.
    bool Deferring() const { return _copier.joinable(); }
    // Takes n doubles lying whole at Next() into the empty vector t, which
    // has room for them, on the second thread. t must stay where it is, and
    // be left alone, until Settle returns.
    void Defer(std::vector<double>* t, std::size_t n) {
        _batch.push_back(Job{t, gptr(), n});
        gbump(static_cast<int>(n * sizeof(double)));
        ++_deferred;
    }
    // Vectors handed over since the buffer was made.
    std::size_t Deferred() const { return _deferred; }
    // Waits until every vector handed over is filled.
    void Settle();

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
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    static constexpr std::size_t SLOTS = 4;
    static constexpr std::size_t KEEP = 16;
    struct Job {
        std::vector<double>* t;
        const char* from;
        std::size_t n;
    };
    struct Slot {
        std::unique_ptr<char[]> room;  // KEEP bytes, then a block
        std::size_t bytes = 0;         // read into the block
        std::uint64_t at = 0;          // file offset of the block
        char* Data() const { return room.get() + KEEP; }
    };

    // Moves the get area to the block in slot `next`, keeping the last
    // bytes before it for putting back.
    void _Enter(std::size_t next);
    void _ReadBlock(Slot& slot, std::uint64_t at);
    void _StartAhead();
    void _StopAhead();
    void _Reader();
    void _Copier();
    // Hands the jobs of the block held to the copier; under the lock.
    void _Publish();
    static void _Room(Slot& slot);

    int _fd;
    std::size_t _fileBytes;
    Slot _slots[SLOTS];
    std::size_t _slot;  // slot of the get area
    bool _last;         // the current block ended the file
    bool _ahead;        // read-ahead wanted
    // Read-ahead: block 0 is the one in slot _aheadSlot when it started,
    // block k (k > 0) starts _aheadAt + (k - 1) blocks into the file and
    // goes to slot (_aheadSlot + k) % SLOTS. The thread has read blocks up
    // to _filled; the caller holds block _held and has handed back all
    // before it. The thread ends after a short block.
    //
    // Jobs handed over from block h are _batch until the caller leaves h,
    // then _jobs; the copier has done all jobs of the blocks up to _copied,
    // and block k may be read into its slot once block k - SLOTS is done.
    // The counters are changed under the lock and read while spinning.
    std::thread _thread;
    std::thread _copier;
    std::mutex _mutex;
    std::condition_variable _readerWake;
    std::condition_variable _copierWake;
    std::condition_variable _callerWake;
    int _readerSleeps;
    int _copierSleeps;
    int _callerSleeps;
    std::size_t _aheadSlot;
    std::uint64_t _aheadAt;
    std::atomic<std::uint64_t> _filled;
    std::atomic<std::uint64_t> _held;
    std::atomic<bool> _stop;
    std::vector<Job> _batch;
    std::vector<Job> _jobs;
    std::atomic<bool> _queued;  // _jobs is not empty
    std::atomic<bool> _copying;
    std::int64_t _published;
    std::atomic<std::int64_t> _copied;
    std::size_t _deferred;
};

// Input file stream over a BlockFileInBuf.
class BlockIFStream : public std::istream {
public:
    explicit BlockIFStream(const std::string& path);
    ~BlockIFStream() override;
    void close() { _buf.close(); }
    // Bytes of the file not yet read (0 when unknown).
    std::size_t Remaining();
    BlockFileInBuf& Buffer() { return _buf; }

private:
    BlockFileInBuf _buf;
};

// Reads a stream's blocks ahead while it lasts, when at least `bytes` remain.
class ReadAheadScope {
public:
    ReadAheadScope(BlockIFStream& s, std::size_t bytes);
    ~ReadAheadScope();
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    BlockFileInBuf* _buf;
};

}  // namespace KoltaArchive

#endif
