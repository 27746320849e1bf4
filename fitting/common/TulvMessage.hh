// Console messages of the fitting library: leveled messages (error, warning,
// info, debug) on standard error, plain text on standard output. A reporting
// class derives from it and passes its class and function names. Holds no
// state; nothing is stored, counted or thrown.
#ifndef OPTRELL_TULVMESSAGE_HH
#define OPTRELL_TULVMESSAGE_HH

#include "core/KoltaTypes.hh"

#include <cstdarg>
#include <ostream>
#include <string>

// Overloads differ in what precedes the text: nothing, class and function, or these plus file and
// line. The class name should arrive as a std::string: with string literals for class, function
// and format, the plain overload fits the first argument better and the named one the second, so
// the call is ambiguous and does not compile.
class TulvMessage {
public:
    static const std::string ERROR_LEADER;
    static const std::string WARNING_LEADER;
    static const std::string INFO_LEADER;
    static const std::string DEBUG_LEADER;
    static const std::string SCOPE;
    static const std::string SEPARATOR;

    TulvMessage() {}
    // Not virtual, so an object of a derived class must not be deleted through a TulvMessage
    // pointer.
    ~TulvMessage() {}

    // The attribute lets the compiler check arguments against the format. Its positions count the
    // hidden this as 1, so format is 2 here and the first variable argument 3; each parameter
    // added before format moves both up by one.
    void message(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    void errorMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void errorMessage(const std::string& className, const std::string& funcName, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    void errorMessage(const std::string& className, const std::string& funcName, const Char* file, const Int4 line,
                      const char* format, ...) const __attribute__((format(printf, 6, 7)));

    void warningMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warningMessage(const std::string& className, const std::string& funcName, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    void warningMessage(const std::string& className, const std::string& funcName, const Char* file,
                        const Int4 line, const char* format, ...) const __attribute__((format(printf, 6, 7)));

    void infoMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void infoMessage(const std::string& className, const std::string& funcName, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    // A string literal as third argument selects the format overload above; only a std::string
    // selects this one, which is the way to print text containing percent signs.
    void infoMessage(const std::string& className, const std::string& funcName, const std::string& text) const;

    void debugMessage(const std::string& className, const std::string& funcName, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    void debugMessage(const std::string& className, const std::string& funcName, const std::string& text) const;
    void debugMessage(const std::string& className, const std::string& funcName, const Char* file, const Int4 line,
                      const char* format, ...) const __attribute__((format(printf, 6, 7)));
    void debugMessage(const std::string& className, const std::string& funcName, const Char* file, const Int4 line,
                      const std::string& text) const;

protected:
    std::ostream& outputLeader(const std::string& leader, const std::string& className,
                               const std::string& funcName) const;
    std::ostream& outputLeader(const std::string& leader, const std::string& className, const std::string& funcName,
                               const Char* file, const Int4 line) const;
    void outputMessage(const std::string& text) const;
    void outputLeader(const std::string& className, const std::string& funcName) const;

private:
    // Leaves args used up, so the caller may only va_end it afterwards; anything else that needs
    // the arguments has to run before or work on a copy.
    static void vwrite(FILE* stream, const char* format, va_list args);
};

#endif
