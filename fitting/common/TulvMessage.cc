/*
 * Builds a console message in two steps: a leader with level, class and function goes out through
 * std::cerr, then the text follows, either printf-formatted by vwrite or as a finished string by
 * outputMessage. Errors take one more step between the two, in which TulvErrorRecord::keep formats
 * the same arguments for the records of the calling thread. Plain text from message() and the
 * leader without a level go to standard output instead. Formatted text gets no newline of its own,
 * so a caller can build one line from several calls.
 */
#include "fitting/common/TulvMessage.hh"

#include "fitting/common/TulvErrorRecord.hh"

#include <cstdio>
#include <iostream>

// With SCOPE and SEPARATOR these give a prefix such as "Error: TulvDomain::setRange: ".
// TulvErrorRecord::keep spells out its own "::" and ": ", so a change here does not reach the kept
// messages.
const std::string TulvMessage::ERROR_LEADER = "Error";
const std::string TulvMessage::WARNING_LEADER = "Warning";
const std::string TulvMessage::INFO_LEADER = "Info";
const std::string TulvMessage::DEBUG_LEADER = "Debug";
const std::string TulvMessage::SCOPE = "::";
const std::string TulvMessage::SEPARATOR = ": ";

// std::cerr is tied to stdio (the default synchronisation), so a leader
// written through it always reaches the descriptor before the C-formatted
// text that follows.
void TulvMessage::vwrite(FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, format, args);
    // Standard output may be buffered, so without the flush this text could appear after something
    // written later through another stream.
    std::fflush(stream);
}

// A macro, since va_start has to run in the variadic method itself and names its last fixed
// parameter, which must therefore be called format. It declares args in the method's scope, so it
// fits once per method.
#define OPTRELL_FORMATTED(stream)    \
    va_list args;                    \
    va_start(args, format);          \
    vwrite(stream, format, args);    \
    va_end(args)

// An error is also kept by the thread's error records, if any.
#define OPTRELL_ERROR(className, funcName)                         \
    va_list args;                                                  \
    va_start(args, format);                                        \
    TulvErrorRecord::keep(className, funcName, format, args);      \
    vwrite(stderr, format, args);                                  \
    va_end(args)

void TulvMessage::message(const char* format, ...) const {
    // Text still waiting in std::cout, such as a leader without a level, has to come out before
    // the C-formatted text.
    std::cout.flush();
    OPTRELL_FORMATTED(stdout);
}

// With both names empty, keep stores the text without a "::" prefix, matching the missing leader
// on the console.
void TulvMessage::errorMessage(const char* format, ...) const { OPTRELL_ERROR(std::string(), std::string()); }

void TulvMessage::errorMessage(const std::string& className, const std::string& funcName, const char* format,
                               ...) const {
    outputLeader(ERROR_LEADER, className, funcName);
    OPTRELL_ERROR(className, funcName);
}

// File and line appear on the console but not in the records: class B, function g(), "file.cc", 12
// and "number %d\n" with 3 print "Error: B::g(): file.cc: 12: number 3", while a record keeps
// "B::g(): number 3".
void TulvMessage::errorMessage(const std::string& className, const std::string& funcName, const Char* file,
                               const Int4 line, const char* format, ...) const {
    outputLeader(ERROR_LEADER, className, funcName, file, line);
    OPTRELL_ERROR(className, funcName);
}

// Prints no leader, so it can continue a line left open by an earlier warning. Warnings bypass the
// error records.
void TulvMessage::warningMessage(const char* format, ...) const { OPTRELL_FORMATTED(stderr); }

void TulvMessage::warningMessage(const std::string& className, const std::string& funcName, const char* format,
                                 ...) const {
    outputLeader(WARNING_LEADER, className, funcName);
    OPTRELL_FORMATTED(stderr);
}

void TulvMessage::warningMessage(const std::string& className, const std::string& funcName, const Char* file,
                                 const Int4 line, const char* format, ...) const {
    outputLeader(WARNING_LEADER, className, funcName, file, line);
    OPTRELL_FORMATTED(stderr);
}

void TulvMessage::infoMessage(const char* format, ...) const { OPTRELL_FORMATTED(stderr); }

void TulvMessage::infoMessage(const std::string& className, const std::string& funcName, const char* format,
                              ...) const {
    outputLeader(INFO_LEADER, className, funcName);
    OPTRELL_FORMATTED(stderr);
}

// The text is printed as it stands, so "100%d" keeps its percent sign, and outputMessage ends the
// line, which the formatted overload leaves to the caller.
void TulvMessage::infoMessage(const std::string& className, const std::string& funcName,
                              const std::string& text) const {
    outputLeader(INFO_LEADER, className, funcName);
    outputMessage(text);
}

void TulvMessage::debugMessage(const std::string& className, const std::string& funcName, const char* format,
                               ...) const {
    outputLeader(DEBUG_LEADER, className, funcName);
    OPTRELL_FORMATTED(stderr);
}

void TulvMessage::debugMessage(const std::string& className, const std::string& funcName,
                               const std::string& text) const {
    outputLeader(DEBUG_LEADER, className, funcName);
    outputMessage(text);
}

void TulvMessage::debugMessage(const std::string& className, const std::string& funcName, const Char* file,
                               const Int4 line, const char* format, ...) const {
    outputLeader(DEBUG_LEADER, className, funcName, file, line);
    OPTRELL_FORMATTED(stderr);
}

void TulvMessage::debugMessage(const std::string& className, const std::string& funcName, const Char* file,
                               const Int4 line, const std::string& text) const {
    outputLeader(DEBUG_LEADER, className, funcName, file, line);
    outputMessage(text);
}

std::ostream& TulvMessage::outputLeader(const std::string& leader, const std::string& className,
                                        const std::string& funcName) const {
    std::cerr << leader << SEPARATOR << className << SCOPE << funcName << SEPARATOR;
    return std::cerr;
}

std::ostream& TulvMessage::outputLeader(const std::string& leader, const std::string& className,
                                        const std::string& funcName, const Char* file, const Int4 line) const {
    // A null file becomes an empty string, because a null character pointer must not be streamed.
    // The separators stay, so the number of fields is the same.
    std::cerr << leader << SEPARATOR << className << SCOPE << funcName << SEPARATOR << (file ? file : "")
              << SEPARATOR << std::to_string(line) << SEPARATOR;
    return std::cerr;
}

void TulvMessage::outputMessage(const std::string& text) const { std::cerr << text << std::endl; }

// Unlike the overloads with a leader word, this one writes to standard output and does not flush;
// a following message() does that before its own text.
void TulvMessage::outputLeader(const std::string& className, const std::string& funcName) const {
    std::cout << className << SCOPE << funcName << SEPARATOR;
}
