// Keeps, while it lives, the error messages written in its own thread, so
// that a caller told only "false" can later say why. The messages still go
// to standard error as always; records nest, each keeping what was written
// while it lived. Not shared between threads.
#ifndef OPTRELL_TULVERRORRECORD_HH
#define OPTRELL_TULVERRORRECORD_HH

#include <cstdarg>
#include <string>

class TulvErrorRecord {
public:
    TulvErrorRecord();
    ~TulvErrorRecord();
    TulvErrorRecord(const TulvErrorRecord&) = delete;
    TulvErrorRecord& operator=(const TulvErrorRecord&) = delete;

    // The kept messages, each as "Class::function: text", joined by "; ".
    const std::string& text() const { return kept; }

    // Called by TulvMessage for each error message written in this thread.
    static void keep(const std::string& className, const std::string& funcName, const char* format, va_list args);

private:
    std::string kept;
    TulvErrorRecord* outer;
};

#endif
