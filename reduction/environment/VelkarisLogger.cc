/*
 * Prints time-stamped log lines on standard output and, while storing is on, keeps them in memory
 * for later query or dump. The free functions at the end reach the single instance and fix the
 * level; Add then makes sure that the level names and the quiet setting are in place, lets the
 * flush hook run, and takes the lock last to store and print. The stored lists are shared by the
 * threads under that lock, while the flags and the hook are atomics read without it.
 */
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

#include <cstdio>

std::atomic<VelkarisLogger::FlushHook> VelkarisLogger::_FlushHook{nullptr};

VelkarisLogger::VelkarisLogger() : _isQuiet(false), _isLogging(false), _isInitialized(false) {}

VelkarisLogger::~VelkarisLogger() {}

VelkarisLogger* VelkarisLogger::getInstance() {
    // Never destroyed: worker threads and other libraries' static destructors
    // may still log while the process exits.
    static VelkarisLogger* instance = new VelkarisLogger();
    return instance;
}

void VelkarisLogger::SetFlushHook(FlushHook hook) { _FlushHook = hook; }

void VelkarisLogger::Initialize() {
    {
        std::lock_guard<std::recursive_mutex> guard(_Lock);
        // Filled once, so a second Initialize only reads the quiet setting again. The position of
        // a name is its level, 0 to 2.
        if (_LevelNames.empty()) {
            _LevelNames.push_back("Message");
            _LevelNames.push_back("Warning");
            _LevelNames.push_back("ERROR");
        }
        // Set before the quiet setting is read: if the reader warns, Add comes back to
        // _InitializeOnce, which must find the flag true or it would start Initialize again
        // without end.
        _isInitialized = true;
    }
    // Read outside the lock: the reader may warn through this logger. The
    // names are in place by then and the flag is still false, so its
    // warning is printed.
    _isQuiet = VelkarisEnvGetIsQuiet();
}

void VelkarisLogger::_InitializeOnce() {
    if (_isInitialized) return;
    bool first = false;
    {
        std::lock_guard<std::recursive_mutex> guard(_Lock);
        // Asked again under the lock, since another thread may have finished meanwhile. The lock
        // is released before Initialize because that must read the setting unlocked; if two
        // threads both call it, the second finds the names filled.
        first = !_isInitialized;
    }
    if (first) Initialize();
}

void VelkarisLogger::CheckLogQuiet() { _isQuiet = VelkarisEnvGetIsQuiet(); }

std::string VelkarisLogger::_convT(const time_t* t) {
    char buf[30];
    struct tm local;
    // localtime_r fills the caller's own struct, so threads do not share a result. The text has 19
    // characters for a four-digit year; a null or unconvertible time gives an empty string.
    if (t == NULL || localtime_r(t, &local) == NULL) return "";
    size_t n = strftime(buf, sizeof(buf), "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buf, n);
}

const std::string& VelkarisLogger::_LevelName(Int4 level) const {
    static const std::string unknown = "UNKNOWN";
    if (level < 0 || static_cast<size_t>(level) >= _LevelNames.size()) return unknown;
    return _LevelNames[static_cast<size_t>(level)];
}

// Called before the logger's lock is taken: the hook may wait for the
// interpreter, whose holder may be waiting for this lock.
void VelkarisLogger::_FlushCallerOutput() {
    // Copied once, so that the pointer tested is the one called even if another thread changes the
    // hook in between.
    FlushHook hook = _FlushHook;
    if (hook != nullptr) hook();
}

// Callers hold the lock, which keeps a text and its line end together among threads. The length is
// passed, so a '%' or a zero byte is written as it is.
void VelkarisLogger::_WriteLine(const std::string& line) {
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Callers hold the lock. The three lists grow together, so index i names one entry in all of them;
// PutMessages and Dump rely on it.
void VelkarisLogger::_Store(Int4 level, const std::string& message, const std::string& time) {
    _Times.push_back(time);
    _Levels.push_back(level);
    _Messages.push_back(message);
}

void VelkarisLogger::Add(Int4 level, const std::string& message, Bool force) {
    _InitializeOnce();
    // force overrides quiet for printing only; storing depends on _isLogging alone.
    const bool print = !_isQuiet || force;
    // Most calls of a quiet run end here, before any time or text is formatted.
    if (!print && !_isLogging) return;

    time_t now = time(NULL);
    std::string when = _convT(&now);
    if (print) _FlushCallerOutput();
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    if (level < 0 || level > 2) {
        _WriteLine("VelkarisLogger::Add >> unknown level " + std::to_string(level) +
                   " (0 Message, 1 Warning, 2 ERROR); the message is kept under that level.");
    }
    if (_isLogging) _Store(level, message, when);
    if (print) _WriteLine("[" + when + "] " + _LevelName(level) + " : " + message);
}

void VelkarisLogger::Add(const std::vector<Int4>& levels, const std::vector<std::string>& messages) {
    // Mismatched lengths fall through to the three-list form's report.
    std::vector<std::string> times(levels.size() == messages.size() ? levels.size() : 0, "");
    if (!times.empty()) {
        time_t now = time(NULL);
        std::string when = _convT(&now);
        for (std::string& t : times) t = when;
    }
    Add(levels, messages, times);
}

void VelkarisLogger::Add(const std::vector<Int4>& levels, const std::vector<std::string>& messages,
                         const std::vector<std::string>& times) {
    _InitializeOnce();
    _FlushCallerOutput();
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    // Checked before the first line is written, so a mismatch neither prints nor stores part of
    // the batch. The report itself appears in quiet runs too.
    if (levels.size() != messages.size() || levels.size() != times.size()) {
        _WriteLine("VelkarisLoggerAdd :: arguments sizes are not same.");
        return;
    }
    if (!_isQuiet) {
        for (size_t i = 0; i < levels.size(); ++i)
            _WriteLine("[" + times[i] + "]" + _LevelName(levels[i]) + " : " + messages[i]);
    }
    if (_isLogging) {
        for (size_t i = 0; i < levels.size(); ++i) _Store(levels[i], messages[i], times[i]);
    }
}

void VelkarisLogger::Clear() {
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    _Messages.clear();
    _Levels.clear();
    _Times.clear();
}

std::vector<std::string> VelkarisLogger::PutMessages(Int4 level) {
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    // A negative level means all of them.
    if (level < 0) return _Messages;
    std::vector<std::string> out;
    for (size_t i = 0; i < _Messages.size(); ++i)
        if (_Levels[i] == level) out.push_back(_Messages[i]);
    return out;
}

std::vector<Int4> VelkarisLogger::PutLevels() {
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    return _Levels;
}

void VelkarisLogger::Dump(std::string path) {
    _InitializeOnce();
    _FlushCallerOutput();
    std::lock_guard<std::recursive_mutex> guard(_Lock);
    if (path.empty()) {
        char buf[256];
        for (size_t i = 0; i < _Messages.size(); ++i) {
            snprintf(buf, sizeof(buf), "[%s] %s : %s", _Times[i].c_str(), _LevelName(_Levels[i]).c_str(),
                     _Messages[i].c_str());
            _WriteLine(buf);
        }
        return;
    }
    FILE* fp = fopen(path.c_str(), "w");
    if (fp == NULL) {
        _WriteLine("VelkarisLogger::Dump >> cannot open " + path + " for writing; nothing is dumped.");
        return;
    }
    for (size_t i = 0; i < _Messages.size(); ++i)
        fprintf(fp, "[%s] %s : %s\n", _Times[i].c_str(), _LevelName(_Levels[i]).c_str(), _Messages[i].c_str());
    // Buffered text may leave the process only on closing, so a full disk can show here first.
    if (fclose(fp) != 0) _WriteLine("VelkarisLogger::Dump >> failed to write " + path + ".");
}

void VelkarisMessage(const std::string& message, Bool force) { VelkarisLogger::getInstance()->Add(0, message, force); }
void VelkarisWarning(const std::string& message, Bool force) { VelkarisLogger::getInstance()->Add(1, message, force); }
void VelkarisError(const std::string& message, Bool force) { VelkarisLogger::getInstance()->Add(2, message, force); }
// Level 0 only, the plain messages; -1 would return warnings and errors too.
std::vector<std::string> VelkarisPutMessages() { return VelkarisLogger::getInstance()->PutMessages(0); }
std::vector<std::string> VelkarisPutWarningMessages() { return VelkarisLogger::getInstance()->PutMessages(1); }
std::vector<std::string> VelkarisPutErrorMessages() { return VelkarisLogger::getInstance()->PutMessages(2); }
void VelkarisCheckLogQuiet() { VelkarisLogger::getInstance()->CheckLogQuiet(); }
void VelkarisLoggerDump(std::string path) { VelkarisLogger::getInstance()->Dump(path); }
void VelkarisLoggerOn() { VelkarisLogger::getInstance()->SetLoggingOn(); }
void VelkarisLoggerOff() { VelkarisLogger::getInstance()->SetLoggingOff(); }
Bool VelkarisLoggerStatus() { return VelkarisLogger::getInstance()->LoggingStatus(); }
void VelkarisLoggerClear() { VelkarisLogger::getInstance()->Clear(); }
