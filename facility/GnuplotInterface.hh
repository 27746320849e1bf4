// A gnuplot process fed command lines through a pipe to its standard input,
// with a history of commands that can be shown, sent again or saved.
//
// The command that starts gnuplot is the caller's argument and runs through
// the shell. The object owns the pipe: the destructor closes it and waits for
// gnuplot to end. When gnuplot cannot be started, or has gone away, every
// command is dropped; a gone process never ends the caller by SIGPIPE.
#ifndef YXA_GNUPLOTINTERFACE_HH
#define YXA_GNUPLOTINTERFACE_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <string>
#include <vector>

class GnuplotInterface {
private:
    FILE* _Pipe;
    std::vector<std::string> _History;

public:
    GnuplotInterface(std::string Command = "gnuplot");
    ~GnuplotInterface();

    // Sends one command line and flushes; not kept in the history.
    void ExeCommand(std::string Command);
    void e(std::string Command) { ExeCommand(Command); }
    // Sends one command line and keeps it in the history.
    void ExeCommandSave(std::string Command);
    void Clear() { _History.clear(); }
    // Prints the history, one command a line.
    void Dump();
    // Prints the history and sends it again.
    void Replot();
    // Writes the history to a file, one command a line, replacing its content.
    void Save(std::string FileName);

    // Sends several lines, each ended by a newline, with one flush: a plot's
    // data reach gnuplot together.
    void SendLines(const std::string& lines);

    GnuplotInterface(const GnuplotInterface&) = delete;
    GnuplotInterface& operator=(const GnuplotInterface&) = delete;

private:
    void Send(const char* data, size_t bytes, bool flush);
};

#endif
