#include "core/ArchiveFileStream.hh"

#include <cstring>

namespace KoltaArchive {

BlockFileBuf::BlockFileBuf() : _block(new char[FILE_BLOCK_BYTES]), _failed(false) {
    // No put area until the file is open: writes to a stream that could not
    // be opened fail at once, as with a standard file stream.
    setp(nullptr, nullptr);
}

BlockFileBuf::~BlockFileBuf() { close(); }

bool BlockFileBuf::open(const std::string& path) {
    close();
    _failed = false;
    if (_file.open(path.c_str(), std::ios::out | std::ios::trunc | std::ios::binary) == nullptr) return false;
    setp(_block.get(), _block.get() + FILE_BLOCK_BYTES);
    return true;
}

bool BlockFileBuf::close() {
    if (!_file.is_open()) return !_failed;
    _Drain();
    setp(nullptr, nullptr);
    if (_file.close() == nullptr) _failed = true;
    return !_failed;
}

bool BlockFileBuf::_Drain() {
    const std::streamsize n = pptr() - pbase();
    if (n > 0 && _file.sputn(pbase(), n) != n) _failed = true;
    setp(_block.get(), _block.get() + FILE_BLOCK_BYTES);
    return !_failed;
}

BlockFileBuf::int_type BlockFileBuf::overflow(int_type c) {
    if (!_file.is_open() || _failed || !_Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize BlockFileBuf::xsputn(const char* s, std::streamsize n) {
    if (!_file.is_open() || _failed) return 0;
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!_Drain()) return done;
            room = epptr() - pptr();
        }
        const std::streamsize rest = n - done;
        if (pptr() == pbase() && rest >= static_cast<std::streamsize>(FILE_BLOCK_BYTES)) {
            const std::streamsize put = _file.sputn(s + done, rest);
            if (put != rest) _failed = true;
            return done + put;
        }
        const std::streamsize k = rest < room ? rest : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
        // pbump takes an int; k never exceeds one block.
        pbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

int BlockFileBuf::sync() {
    if (!_file.is_open()) return 0;
    if (!_Drain()) return -1;
    return _file.pubsync();
}

BlockOFStream::BlockOFStream(const std::string& path) : std::ostream(nullptr) {
    rdbuf(&_buf);
    if (!_buf.open(path)) setstate(std::ios::failbit);
}

BlockOFStream::~BlockOFStream() { _buf.close(); }

void BlockOFStream::close() {
    if (!_buf.close()) setstate(std::ios::failbit);
}

BlockIFStream::BlockIFStream(const std::string& path) : _block(new char[FILE_BLOCK_BYTES]) {
    // The buffer is only taken before the file is opened.
    rdbuf()->pubsetbuf(_block.get(), static_cast<std::streamsize>(FILE_BLOCK_BYTES));
    open(path.c_str(), std::ios::binary | std::ios::in);
}

BlockIFStream::~BlockIFStream() { close(); }

}  // namespace KoltaArchive
