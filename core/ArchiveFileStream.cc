/*
 * Moves file data in blocks of FILE_BLOCK_BYTES behind the standard stream classes. On the way
 * out, bytes gather as a list of pieces, and _Drain either passes the batch to the writer's thread
 * or writes it itself. On the way in, underflow moves the get area from slot to slot, filled on
 * demand or by a reader thread, while a copier thread fills deferred vectors out of those slots.
 * While threads run, the flags and counters they wait on are changed under one mutex per buffer
 * and polled without it, so the polled ones are atomic.
 */
#include "core/ArchiveFileStream.hh"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KoltaArchive {

namespace {
// Pieces handed to one writev, below the system's limit of 1024.
const std::size_t MAX_PIECES = 1000;

// Waits until ready() holds. The threads of a stream hand each other a
// block every few hundred microseconds, and waking a sleeping thread costs
// tens of them on a virtual machine, so a waiter first spins for `spin`
// before it sleeps; whoever changes what a sleeper waits for wakes it
// (under the lock, only when `sleepers` is not 0).
template <class Pred>
void SpinThenWait(std::mutex& mutex, std::condition_variable& wake, int& sleepers, std::chrono::microseconds spin,
                  Pred ready) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (unsigned i = 1; !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
        // The clock is read only on every 64th turn, so even a spin of zero tests ready() 64 times
        // before sleeping.
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            // The sleeper counts itself under the lock and wait() tests ready() again before
            // sleeping. A change made under the lock therefore either is seen by that test or
            // finds `sleepers` above 0 and sends the wake-up. On return the lock is not held.
            std::unique_lock<std::mutex> lock(mutex);
            ++sleepers;
            wake.wait(lock, ready);
            --sleepers;
            return;
        }
    }
}

// How long the threads of a load spin: about one block's work.
const std::chrono::microseconds LOAD_SPIN(50);
// A writer's batch takes the system about a millisecond, longer than its
// gathering: spinning for it only takes the processor from the system's
// copy, so the writer's threads sleep almost at once.
const std::chrono::microseconds WRITE_SPIN(0);
}  // namespace

BlockFileBuf::BlockFileBuf()
    : _fd(-1), _block(new char[FILE_BLOCK_BYTES]), _current(_block.get()), _failed(false), _lending(false),
      _segment(nullptr), _sleepers(0), _nextBlock(nullptr), _queued(false), _writing(false), _stop(false) {
    // No put area until the file is open: writes to a stream that could not
    // be opened fail at once, as with a standard file stream.
    setp(nullptr, nullptr);
}

BlockFileBuf::~BlockFileBuf() { close(); }

bool BlockFileBuf::open(const std::string& path) {
    close();
    _failed = false;
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_fd < 0) return false;
    _StartBlock();
    return true;
}

// The thread must be joined before the descriptor is closed, since it writes to _fd. A second call
// finds _fd at -1 and repeats the earlier verdict, because only open resets _failed.
bool BlockFileBuf::close() {
    if (_fd < 0) return !_failed;
    _Drain(true);
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
        _stop = false;
    }
    setp(nullptr, nullptr);
    _segment = nullptr;
    _lending = false;
    if (::close(_fd) != 0) _failed = true;
    _fd = -1;
    return !_failed;
}

bool BlockFileBuf::lend(bool on) {
    if (_lending && !on) _Drain(true);
    // Switching on leaves the bytes gathered so far in the block; lent pieces simply follow them
    // in the list. A closed file never lends.
    _lending = on && _fd >= 0;
    return !_failed;
}

void BlockFileBuf::_StartBlock() {
    setp(_current, _current + FILE_BLOCK_BYTES);
    _segment = pbase();
}

// Turns the block's bytes since _segment into a piece, so that lent memory can follow in file
// order. With 100 bytes gathered, 4000 lent and 20 more gathered, the list becomes 100 from the
// block, 4000 from the lender, 20 from the block. An empty stretch adds nothing.
void BlockFileBuf::_CloseSegment() {
    if (pptr() > _segment) {
        struct iovec piece;
        piece.iov_base = _segment;
        piece.iov_len = static_cast<std::size_t>(pptr() - _segment);
        _pieces.push_back(piece);
    }
    _segment = pptr();
}

// Repeats writev until all pieces are out, changing the caller's array as it goes. If pieces of
// 100 and 50 bytes are given and 120 go out, the first is skipped and the second becomes 30 bytes
// starting at its offset 20.
bool BlockFileBuf::_WriteAll(struct iovec* iov, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::writev(_fd, iov, static_cast<int>(count));
        if (put < 0) {
            if (errno == EINTR) continue;
            _failed = true;
            return false;
        }
        std::size_t left = static_cast<std::size_t>(put);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

void BlockFileBuf::_Writer() {
    std::vector<struct iovec> work;
    for (;;) {
        SpinThenWait(_mutex, _wake, _sleepers, WRITE_SPIN, [this] { return _queued || _stop; });
        char* block = nullptr;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // A waiting batch comes before _stop: the thread leaves only when nothing is queued.
            if (!_queued) return;
            work.swap(_next);
            block = _nextBlock;
            _queued = false;
            _writing = true;
            if (_sleepers > 0) _wake.notify_all();
        }
        // A batch can exceed MAX_PIECES: at 999 pieces, one lent write may add the open stretch
        // and itself, making 1001, which go out as 1000 and 1. After a failure the rest is
        // skipped, but the block is still given back below.
        for (std::size_t i = 0; i < work.size() && !_failed; i += MAX_PIECES)
            _WriteAll(&work[i], std::min(MAX_PIECES, work.size() - i));
        work.clear();
        std::lock_guard<std::mutex> lock(_mutex);
        _free.push_back(block);
        _writing = false;
        if (_sleepers > 0) _wake.notify_all();
    }
}

void BlockFileBuf::_Settle() {
    if (!_thread.joinable()) return;
    SpinThenWait(_mutex, _wake, _sleepers, WRITE_SPIN, [this] { return !_queued && !_writing; });
}

// With `wait` false the batch goes to the writer's thread and gathering moves to another block. If
// there is no thread or no spare block, the batch is written here and the same block is used
// again. A true result after a hand-over says only that no failure has been noted so far.
bool BlockFileBuf::_Drain(bool wait) {
    if (_fd < 0) return !_failed;
    _CloseSegment();
    bool handed = false;
    if (!wait && !_failed && !_pieces.empty()) {
        if (!_thread.joinable()) {
            try {
                // Room is reserved before the thread starts, so that neither its push to _free nor
                // the later growth of _blocks has to allocate list storage.
                _blocks.reserve(3);
                _free.reserve(3);
                _thread = std::thread(&BlockFileBuf::_Writer, this);
            } catch (const std::exception&) {
                // No thread to be had: the block is written here.
            }
        }
        if (_thread.joinable()) {
            // One batch may wait while the writer's thread writes another;
            // the batch before this one must be taken first, in order.
            SpinThenWait(_mutex, _wake, _sleepers, WRITE_SPIN, [this] { return !_queued; });
            char* next = nullptr;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (!_free.empty()) {
                    next = _free.back();
                    _free.pop_back();
                }
            }
            // At most two blocks are added to _block. By the third hand-over the writer has taken
            // the second batch, so it has already returned the first one's block to _free.
            if (next == nullptr && _blocks.size() < 2) {
                try {
                    _blocks.emplace_back(new char[FILE_BLOCK_BYTES]);
                    next = _blocks.back().get();
                } catch (const std::bad_alloc&) {
                }
            }
            if (next != nullptr) {
                std::lock_guard<std::mutex> lock(_mutex);
                _next.swap(_pieces);
                _nextBlock = _current;
                _queued = true;
                if (_sleepers > 0) _wake.notify_all();
                _current = next;
                handed = true;
            }
        }
    }
    if (!handed) {
        // In order: whatever the writer's thread holds goes first.
        _Settle();
        for (std::size_t i = 0; i < _pieces.size() && !_failed; i += MAX_PIECES)
            _WriteAll(&_pieces[i], std::min(MAX_PIECES, _pieces.size() - i));
    }
    _pieces.clear();
    _StartBlock();
    return !_failed;
}

// Called when the block is full. After the drain the put area is a fresh block, so c can be stored
// directly; an end-of-file c asks only for the drain.
BlockFileBuf::int_type BlockFileBuf::overflow(int_type c) {
    if (_fd < 0 || _failed || !_Drain(false)) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize BlockFileBuf::xsputn(const char* s, std::streamsize n) {
    if (_fd < 0 || _failed || n <= 0) return 0;
    // Only the address is noted here, so returning n means accepted, not written. A failed write
    // shows up in a later call.
    if (_lending && static_cast<std::size_t>(n) >= LEND_MIN_BYTES) {
        _CloseSegment();
        struct iovec piece;
        piece.iov_base = const_cast<char*>(s);
        piece.iov_len = static_cast<std::size_t>(n);
        _pieces.push_back(piece);
        if (_pieces.size() >= MAX_PIECES && !_Drain(false)) return 0;
        return n;
    }
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!_Drain(false)) return done;
            room = epptr() - pptr();
        }
        const std::streamsize rest = n - done;
        // The direct write needs an empty block and no pieces, or it would overtake earlier bytes.
        // With 100 KiB gathered, a 600 KiB write first copies 156 KiB to fill the block, drains
        // it, and then passes the remaining 444 KiB straight from the caller's memory.
        if (pptr() == pbase() && _pieces.empty() && rest >= static_cast<std::streamsize>(FILE_BLOCK_BYTES)) {
            struct iovec piece;
            piece.iov_base = const_cast<char*>(s + done);
            piece.iov_len = static_cast<std::size_t>(rest);
            _Settle();
            return !_failed && _WriteAll(&piece, 1) ? n : done;
        }
        const std::streamsize k = rest < room ? rest : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
        // pbump takes an int; k never exceeds one block.
        pbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

int BlockFileBuf::sync() { return _Drain(true) ? 0 : -1; }

BlockOFStream::BlockOFStream(const std::string& path) : std::ostream(nullptr) {
    // The base class is built before _buf exists, so it starts with a null buffer and badbit set;
    // rdbuf() installs the real one and clears that state.
    rdbuf(&_buf);
    if (!_buf.open(path)) setstate(std::ios::failbit);
}

// The result of this close is dropped, so a caller who must know whether the file is complete
// calls close() first.
BlockOFStream::~BlockOFStream() { _buf.close(); }

void BlockOFStream::close() {
    if (!_buf.close()) setstate(std::ios::failbit);
}

void BlockOFStream::lend(bool on) {
    if (!_buf.lend(on)) setstate(std::ios::badbit);
}

BlockFileInBuf::BlockFileInBuf()
    : _fd(-1), _fileBytes(0), _slot(0), _last(false), _ahead(false), _readerSleeps(0), _copierSleeps(0),
      _callerSleeps(0), _aheadSlot(0), _aheadAt(0), _filled(0), _held(0), _stop(false), _queued(false),
      _copying(false), _published(-1), _copied(-1), _deferred(0) {}

BlockFileInBuf::~BlockFileInBuf() { close(); }

// Storage is made on first use and then kept, so a stream that never reads ahead allocates only
// two of the slots.
void BlockFileInBuf::_Room(Slot& slot) {
    if (slot.room == nullptr) slot.room.reset(new char[KEEP + FILE_BLOCK_BYTES]);
}

bool BlockFileInBuf::open(const std::string& path) {
    close();
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) return false;
    struct stat st;
    _fileBytes = ::fstat(_fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    _slot = 0;
    Slot& s = _slots[0];
    _Room(s);
    // The first slot starts as an empty block at offset 0, so the first read goes through
    // underflow like any later one.
    s.at = 0;
    s.bytes = 0;
    setg(s.Data(), s.Data(), s.Data());
    _last = false;
    if (_ahead) _StartAhead();
    return true;
}

// The threads stop first, since the reader uses _fd. The read-ahead wish in _ahead survives, and
// the next open acts on it.
void BlockFileInBuf::close() {
    _StopAhead();
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _fileBytes = 0;
    setg(nullptr, nullptr, nullptr);
    _last = false;
}

void BlockFileInBuf::ReadAhead(bool on) {
    _ahead = on;
    if (on)
        _StartAhead();
    else
        _StopAhead();
}

// Block 0 is whatever the caller holds now, even an empty one, and the reader goes on right behind
// it. Nothing is started when the current block already ended the file.
void BlockFileInBuf::_StartAhead() {
    if (_fd < 0 || _last || _thread.joinable()) return;
    for (Slot& s : _slots) _Room(s);
    const Slot& cur = _slots[_slot];
    _aheadSlot = _slot;
    _aheadAt = cur.at + cur.bytes;
    _filled = 0;
    _held = 0;
    _stop = false;
    _published = -1;
    _copied = -1;
    try {
        _thread = std::thread(&BlockFileInBuf::_Reader, this);
    } catch (const std::exception&) {
        // No thread to be had: the blocks are read as they are needed.
        return;
    }
    try {
        _copier = std::thread(&BlockFileInBuf::_Copier, this);
    } catch (const std::exception&) {
        // No second thread to be had: vectors are read in place.
    }
}

// Settling comes first because deferred jobs point into the slots and the batch of the current
// block has not been published yet. The current block stays valid, as the reader never fills the
// slot the caller holds.
void BlockFileInBuf::_StopAhead() {
    if (!_thread.joinable()) return;
    Settle();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _readerWake.notify_all();
        _copierWake.notify_all();
    }
    _thread.join();
    if (_copier.joinable()) _copier.join();
    // What was read beyond the current block is read again when needed.
    _stop = false;
}

// Moves the jobs of the held block to the copier's list. They are appended when the copier has not
// yet taken the earlier ones.
void BlockFileInBuf::_Publish() {
    if (!_copier.joinable()) return;
    if (!_batch.empty()) {
        if (_jobs.empty()) {
            _jobs.swap(_batch);
        } else {
            _jobs.insert(_jobs.end(), _batch.begin(), _batch.end());
            _batch.clear();
        }
        _queued = true;
        if (_copierSleeps > 0) _copierWake.notify_all();
    }
    _published = static_cast<std::int64_t>(_held);
    // With no jobs waiting or running, nobody else would advance _copied, so a block without
    // deferred vectors is marked done here.
    if (_jobs.empty() && !_copying) _copied = _published;
}

// Publishes first, as the batch of the block still held would otherwise stay with the caller until
// it moves on.
void BlockFileInBuf::Settle() {
    if (!_copier.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _Publish();
    }
    SpinThenWait(_mutex, _callerWake, _callerSleeps, LOAD_SPIN, [this] { return !_queued && !_copying; });
}

void BlockFileInBuf::_Copier() {
    std::vector<Job> work;
    for (;;) {
        SpinThenWait(_mutex, _copierWake, _copierSleeps, LOAD_SPIN, [this] { return _stop || _queued; });
        std::int64_t upto = 0;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_jobs.empty()) {
                if (_stop) return;
                continue;
            }
            work.swap(_jobs);
            upto = _published;
            // _copying is raised before _queued drops. Settle reads them in the opposite order
            // without the lock and so cannot find both false while jobs are in hand.
            _copying = true;
            _queued = false;
        }
        // The vectors have room for their bytes: no allocation, so nothing
        // here can fail.
        for (const Job& j : work) AppendBytes(*j.t, j.from, j.n);
        work.clear();
        std::lock_guard<std::mutex> lock(_mutex);
        // Blocks without jobs may have been passed meanwhile. If the jobs of block 5 were taken
        // and the caller then left block 6 with none, _copied goes straight to 6; if newer jobs
        // wait, it goes only to 5.
        _copied = _jobs.empty() ? _published : upto;
        _copying = false;
        if (_readerSleeps > 0) _readerWake.notify_all();
        if (_callerSleeps > 0) _callerWake.notify_all();
    }
}

// Fills the whole block unless the data ends, so a short block can serve as the end mark. pread
// takes its own offset and leaves no shared file position to protect.
void BlockFileInBuf::_ReadBlock(Slot& slot, std::uint64_t at) {
    slot.at = at;
    std::size_t done = 0;
    while (done < FILE_BLOCK_BYTES) {
        const ssize_t got = ::pread(_fd, slot.Data() + done, FILE_BLOCK_BYTES - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        // A failed read ends the data there, as the end of the file would.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    slot.bytes = done;
}

void BlockFileInBuf::_Reader() {
    for (std::uint64_t k = 1;; ++k) {
        // The slot's last block must be left by the caller and done with by
        // the copier.
        SpinThenWait(_mutex, _readerWake, _readerSleeps, LOAD_SPIN, [this, k] {
            // Block 5 goes into the slot of block 1. It must wait until the caller holds at least
            // block 2 and _copied has reached 1, or bytes still in use would be overwritten.
            return _stop || (k < _held + SLOTS && static_cast<std::int64_t>(k) - static_cast<std::int64_t>(SLOTS) <= _copied);
        });
        if (_stop) return;
        Slot& s = _slots[(_aheadSlot + k) % SLOTS];
        _ReadBlock(s, _aheadAt + (k - 1) * FILE_BLOCK_BYTES);
        const bool end = s.bytes < FILE_BLOCK_BYTES;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The count rises only after the slot is filled, so a caller that sees it may use the
            // block.
            _filled = k;
            if (_callerSleeps > 0) _callerWake.notify_all();
        }
        // The thread ends but stays joinable, so underflow still takes the remaining blocks
        // through the read-ahead branch.
        if (end) return;
    }
}

void BlockFileInBuf::_Enter(std::size_t next) {
    Slot& n = _slots[next];
    // The last bytes read stay in front of the new block for putting back.
    const std::size_t keep = std::min<std::size_t>(KEEP, static_cast<std::size_t>(egptr() - eback()));
    if (keep > 0) std::memcpy(n.Data() - keep, egptr() - keep, keep);
    setg(n.Data() - keep, n.Data(), n.Data() + n.bytes);
    _slot = next;
    _last = n.bytes < FILE_BLOCK_BYTES;
}

BlockFileInBuf::int_type BlockFileInBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (_fd < 0 || _last) return traits_type::eof();
    if (_thread.joinable()) {
        const std::uint64_t want = _held + 1;
        SpinThenWait(_mutex, _callerWake, _callerSleeps, LOAD_SPIN, [this, want] { return _filled >= want; });
        // Entering comes before _held is raised: it copies the kept bytes from the old block,
        // which the reader may overwrite afterwards. _Publish also needs the old _held, as the
        // batch belongs to that block.
        _Enter((_aheadSlot + want) % SLOTS);
        std::lock_guard<std::mutex> lock(_mutex);
        _Publish();
        _held = want;
        if (_readerSleeps > 0) _readerWake.notify_all();
    } else {
        const Slot& cur = _slots[_slot];
        // Without read-ahead two slots take turns. The result differs from _slot even after
        // read-ahead stopped in slot 2 or 3, which lead to 1 and 0.
        const std::size_t next = (_slot + 1) % 2;
        _Room(_slots[next]);
        _ReadBlock(_slots[next], cur.at + cur.bytes);
        _Enter(next);
    }
    // A file of exactly 512 KiB gives two full blocks and then one of 0 bytes; that empty block
    // sets _last and the end is reported here.
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize BlockFileInBuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize ready = egptr() - gptr();
        if (ready == 0) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
            continue;
        }
        const std::streamsize k = std::min(ready, n - done);
        std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
        // gbump takes an int; k never exceeds one block.
        gbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

// Serves a target inside the buffered bytes by moving the get pointer; any other target restarts
// with an empty block at that offset. A target past the end is accepted, and the next read then
// finds no data.
BlockFileInBuf::pos_type BlockFileInBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
    const pos_type fail(off_type(-1));
    if (_fd < 0 || !(which & std::ios_base::in)) return fail;
    Slot& cur = _slots[_slot];
    const off_type here = static_cast<off_type>(cur.at) + (gptr() - cur.Data());
    off_type target = off;
    if (dir == std::ios_base::cur) {
        target = here + off;
    } else if (dir == std::ios_base::end) {
        struct stat st;
        if (::fstat(_fd, &st) != 0) return fail;
        target = static_cast<off_type>(st.st_size) + off;
    }
    if (target < 0) return fail;
    // Asking for the position ends here, so it disturbs neither the buffer nor the read-ahead.
    if (target == here) return pos_type(target);
    const off_type first = static_cast<off_type>(cur.at) - (cur.Data() - eback());
    // The range includes the kept bytes in front and the position just behind the block. From
    // there the next read continues with the following block.
    if (target >= first && target <= static_cast<off_type>(cur.at + cur.bytes)) {
        setg(eback(), cur.Data() + (target - static_cast<off_type>(cur.at)), egptr());
        return pos_type(target);
    }
    // Elsewhere: what was read ahead is dropped and reading starts there.
    _StopAhead();
    Slot& s = _slots[_slot];
    s.at = static_cast<std::uint64_t>(target);
    s.bytes = 0;
    setg(s.Data(), s.Data(), s.Data());
    // The end may have been reached before the seek; without this reset underflow would report the
    // end at once.
    _last = false;
    if (_ahead) _StartAhead();
    return pos_type(target);
}

BlockFileInBuf::pos_type BlockFileInBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

BlockIFStream::BlockIFStream(const std::string& path) : std::istream(nullptr) {
    rdbuf(&_buf);
    if (!_buf.open(path)) setstate(std::ios::failbit);
}

BlockIFStream::~BlockIFStream() { _buf.close(); }

std::size_t BlockIFStream::Remaining() {
    const std::size_t bytes = _buf.FileBytes();
    if (bytes == 0 || fail()) return 0;
    const std::streamoff at = _buf.pubseekoff(0, std::ios::cur, std::ios::in);
    // A position at or past the size recorded by open gives 0, which keeps the unsigned
    // subtraction below from wrapping.
    if (at < 0 || static_cast<std::size_t>(at) >= bytes) return 0;
    return bytes - static_cast<std::size_t>(at);
}

ReadAheadScope::ReadAheadScope(BlockIFStream& s, std::size_t bytes) : _buf(nullptr) {
    // Below a few blocks a thread costs more than it saves.
    if (s.Remaining() < bytes) return;
    _buf = &s.Buffer();
    _buf->ReadAhead(true);
}

ReadAheadScope::~ReadAheadScope() {
    // Switching off also settles, so vectors deferred within the scope are filled when it ends.
    if (_buf != nullptr) _buf->ReadAhead(false);
}


}  // namespace KoltaArchive
