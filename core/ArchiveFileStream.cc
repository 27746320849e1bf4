#include "core/ArchiveFileStream.hh"

#include <algorithm>
#include <cerrno>
#include <cstring>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KoltaArchive {

namespace {
// Pieces handed to one writev, below the system's limit of 1024.
const std::size_t MAX_PIECES = 1000;
}  // namespace

BlockFileBuf::BlockFileBuf()
    : _fd(-1), _block(new char[FILE_BLOCK_BYTES]), _failed(false), _lending(false), _segment(nullptr), _busy(false),
      _stop(false) {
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
    _lending = on && _fd >= 0;
    return !_failed;
}

void BlockFileBuf::_StartBlock() {
    setp(_block.get(), _block.get() + FILE_BLOCK_BYTES);
    _segment = pbase();
}

void BlockFileBuf::_CloseSegment() {
    if (pptr() > _segment) {
        struct iovec piece;
        piece.iov_base = _segment;
        piece.iov_len = static_cast<std::size_t>(pptr() - _segment);
        _pieces.push_back(piece);
    }
    _segment = pptr();
}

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
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _busy || _stop; });
        if (!_busy) return;
        lock.unlock();
        for (std::size_t i = 0; i < _handed.size() && !_failed; i += MAX_PIECES)
            _WriteAll(&_handed[i], std::min(MAX_PIECES, _handed.size() - i));
        _handed.clear();
        lock.lock();
        _busy = false;
        _wake.notify_all();
    }
}

void BlockFileBuf::_Settle() {
    if (!_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(_mutex);
    _wake.wait(lock, [this] { return !_busy; });
}

bool BlockFileBuf::_Drain(bool wait) {
    if (_fd < 0) return !_failed;
    _CloseSegment();
    // The writer's block must be handed over before this one is, in order.
    _Settle();
    if (!wait && !_failed && !_pieces.empty()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _handed.swap(_pieces);
            _busy = true;
        }
        if (!_thread.joinable()) {
            if (_spare == nullptr) _spare.reset(new char[FILE_BLOCK_BYTES]);
            _thread = std::thread(&BlockFileBuf::_Writer, this);
        }
        _wake.notify_all();
        _block.swap(_spare);
    } else {
        for (std::size_t i = 0; i < _pieces.size() && !_failed; i += MAX_PIECES)
            _WriteAll(&_pieces[i], std::min(MAX_PIECES, _pieces.size() - i));
    }
    _pieces.clear();
    _StartBlock();
    return !_failed;
}

BlockFileBuf::int_type BlockFileBuf::overflow(int_type c) {
    if (_fd < 0 || _failed || !_Drain(false)) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize BlockFileBuf::xsputn(const char* s, std::streamsize n) {
    if (_fd < 0 || _failed || n <= 0) return 0;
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
    rdbuf(&_buf);
    if (!_buf.open(path)) setstate(std::ios::failbit);
}

BlockOFStream::~BlockOFStream() { _buf.close(); }

void BlockOFStream::close() {
    if (!_buf.close()) setstate(std::ios::failbit);
}

void BlockOFStream::lend(bool on) {
    if (!_buf.lend(on)) setstate(std::ios::badbit);
}

BlockFileInBuf::BlockFileInBuf() : _block(new char[FILE_BLOCK_BYTES]) {
    // The buffer is only taken before a file is opened.
    pubsetbuf(_block.get(), static_cast<std::streamsize>(FILE_BLOCK_BYTES));
}

BlockFileInBuf::~BlockFileInBuf() { close(); }

std::streamsize BlockFileInBuf::xsgetn(char* s, std::streamsize n) {
    if (n > 0 && n <= egptr() - gptr()) {
        std::memcpy(s, gptr(), static_cast<std::size_t>(n));
        gbump(static_cast<int>(n));
        return n;
    }
    return std::filebuf::xsgetn(s, n);
}

BlockIFStream::BlockIFStream(const std::string& path) : std::istream(nullptr), _fileBytes(0) {
    rdbuf(&_buf);
    if (_buf.open(path.c_str(), std::ios::binary | std::ios::in) == nullptr) {
        setstate(std::ios::failbit);
        return;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) _fileBytes = static_cast<std::size_t>(st.st_size);
}

BlockIFStream::~BlockIFStream() { _buf.close(); }

std::size_t BlockIFStream::Remaining() {
    if (_fileBytes == 0 || fail()) return 0;
    const std::streamoff at = _buf.pubseekoff(0, std::ios::cur, std::ios::in);
    if (at < 0 || static_cast<std::size_t>(at) >= _fileBytes) return 0;
    return _fileBytes - static_cast<std::size_t>(at);
}

}  // namespace KoltaArchive
