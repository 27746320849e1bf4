// The process-wide log of the reduction library: every message, warning and
// error goes through VelkarisMessage/Warning/Error, is printed as one
// time-stamped line on standard output and, while storing is on, kept so a
// script can ask for it afterwards. The logger is a singleton lent to callers;
// nobody frees it.
#ifndef VELKARIS_VELKARISLOGGER_HH
#define VELKARIS_VELKARISLOGGER_HH

#include "core/KoltaTypes.hh"

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class VelkarisLogger {
public:
    static VelkarisLogger* getInstance();

    void Initialize();
    void CheckLogQuiet();
    std::string _convT(const time_t* t);

    void Add(Int4 level, const std::string& message, Bool force = false);
    void Add(const std::vector<Int4>& levels, const std::vector<std::string>& messages);
    void Add(const std::vector<Int4>& levels, const std::vector<std::string>& messages,
             const std::vector<std::string>& times);
    void Clear();
    std::vector<std::string> PutMessages(Int4 level = -1);
    void Dump(std::string path = "");

    void SetLoggingOn() { _isLogging = true; }
    void SetLoggingOff() { _isLogging = false; }
    Bool LoggingStatus() { return _isLogging; }
    std::vector<Int4> PutLevels();

    // Called before a line is written (never under the logger's lock), so
    // output buffered elsewhere (a script's own print) can be flushed first.
    typedef void (*FlushHook)();
    static void SetFlushHook(FlushHook hook);

private:
    VelkarisLogger();
    ~VelkarisLogger();
    VelkarisLogger(const VelkarisLogger&) = delete;
    VelkarisLogger& operator=(const VelkarisLogger&) = delete;

    void _InitializeOnce();
    const std::string& _LevelName(Int4 level) const;
    void _FlushCallerOutput();
    void _WriteLine(const std::string& line);
    void _Store(Int4 level, const std::string& message, const std::string& time);

    std::vector<std::string> _Messages;
    std::vector<Int4> _Levels;
    std::vector<std::string> _Times;
    std::atomic<bool> _isQuiet;
    std::atomic<bool> _isLogging;
    std::vector<std::string> _LevelNames;

    std::atomic<bool> _isInitialized;
    std::recursive_mutex _Lock;
    static std::atomic<FlushHook> _FlushHook;
};

void VelkarisMessage(const std::string& message, Bool force = false);
void VelkarisWarning(const std::string& message, Bool force = false);
void VelkarisError(const std::string& message, Bool force = false);
std::vector<std::string> VelkarisPutMessages();
std::vector<std::string> VelkarisPutWarningMessages();
std::vector<std::string> VelkarisPutErrorMessages();
void VelkarisCheckLogQuiet();
void VelkarisLoggerDump(std::string path = "");
void VelkarisLoggerOn();
void VelkarisLoggerOff();
Bool VelkarisLoggerStatus();
void VelkarisLoggerClear();

#endif
