/*
 * Supplies file identity, block-wise reading and buffered writing. UnitStream refills its buffer
 * from the current file and moves on when a read brings no whole unit, while BufferedOut gathers
 * bytes and remembers a failed write until Close reports it.
 */
#include "smallangle/rpmt/RpmtFileTools.hh"

#include <sys/stat.h>

namespace sansred_rpmt {

// Device and inode numbers also match links and different spellings of a path. A file that does
// not exist yet matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

UnitStream::UnitStream(const std::vector<FILE*>& files, const std::vector<std::string>& paths, size_t unit,
                       std::function<void(const std::string&)> onNext)
    : _files(files), _paths(paths), _unit(unit), _onNext(onNext), _pos(0), _len(0), _file(0), _error(false),
      _changed(false) {
    // Blocks of whole units: a megabyte holds 131072 records of 8 bytes.
    _buf.resize(unit * ((size_t(1) << 20) / unit));
}

bool UnitStream::_Fill() {
    while (_file < _files.size()) {
        const size_t got = std::fread(_buf.data(), 1, _buf.size(), _files[_file]);
        if (std::ferror(_files[_file])) _error = true;
        _len = got - got % _unit;
        _pos = 0;
        if (_len > 0) {
            // A partial unit is only ever at a file's end: drop it there.
            return true;
        }
        if (++_file < _files.size()) {
            _changed = true;
            if (_onNext) _onNext(_paths[_file]);
        }
    }
    return false;
}

const UChar* UnitStream::Next(bool* changed) {
    if (_pos >= _len && !_Fill()) {
        if (changed != NULL) *changed = false;
        return NULL;
    }
    if (changed != NULL) *changed = _changed;
    // Cleared once told, so just the first unit of a new file reports the change.
    _changed = false;
    const UChar* p = &_buf[_pos];
    _pos += _unit;
    return p;
}

bool BufferedOut::Open(const std::string& path) {
    Close();
    _f = std::fopen(path.c_str(), "wb");
    _ok = _f != NULL;
    return _ok;
}

void BufferedOut::Flush() {
    if (_f != NULL && !_buf.empty() && std::fwrite(_buf.data(), 1, _buf.size(), _f) != _buf.size()) _ok = false;
    // Emptied after a failed write too; the loss is kept in _ok.
    _buf.clear();
}

bool BufferedOut::Close() {
    // Repeated calls return the same result.
    if (_f == NULL) return _ok;
    Flush();
    if (std::fclose(_f) != 0) _ok = false;
    _f = NULL;
    return _ok;
}

}  // namespace sansred_rpmt
