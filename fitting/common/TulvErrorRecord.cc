/*
 * Links the live records of each thread into a stack, through outer and a thread-local top, and
 * adds each formatted error to every record in it.
 */
#include "fitting/common/TulvErrorRecord.hh"

#include <cstdio>
#include <vector>

namespace {
thread_local TulvErrorRecord* innermost = nullptr;
}

TulvErrorRecord::TulvErrorRecord() : outer(innermost) { innermost = this; }

// Records must end in reverse order of creation, on the thread that made them, for the top to stay
// right.
TulvErrorRecord::~TulvErrorRecord() { innermost = outer; }

void TulvErrorRecord::keep(const std::string& className, const std::string& funcName, const char* format,
                           va_list args) {
    if (innermost == nullptr) return;
    // vsnprintf uses up a va_list, so measuring and writing each take a copy and args stays fresh
    // for the caller.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    va_copy(copy, args);
    std::vsnprintf(buf.data(), buf.size(), format, copy);
    va_end(copy);
    std::string line(buf.data(), static_cast<std::size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (!className.empty() || !funcName.empty()) line = className + "::" + funcName + ": " + line;
    for (TulvErrorRecord* r = innermost; r != nullptr; r = r->outer) {
        if (!r->kept.empty()) r->kept += "; ";
        r->kept += line;
    }
}
