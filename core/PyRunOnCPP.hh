// Runs Python source text from a C++ program in an embedded interpreter.
// The first runner made while no interpreter is running starts one; that
// interpreter ends when the last runner alive since then is destroyed. An
// interpreter started by anyone else (a Python script using the module, a host
// program) is used as it is and never ended here. Every runner runs its text
// in the interpreter's __main__ module, so names set by one call stay for the
// next. Runners are used from the thread that made them.
#ifndef KOLTA_PYRUNONCPP_HH
#define KOLTA_PYRUNONCPP_HH

#include "core/KoltaHeader.hh"

#include <string>
#include <vector>

class PyRunOnCPP {
public:
    PyRunOnCPP();
    ~PyRunOnCPP();

    PyRunOnCPP(const PyRunOnCPP&) = delete;
    PyRunOnCPP& operator=(const PyRunOnCPP&) = delete;

    // Joins the lines, each followed by a newline, and runs them; 0 when the
    // text ran to its end, -1 when it raised (the interpreter has printed the
    // exception on standard error).
    Int4 PyRun(std::vector<std::string> script);
    // One line; a compound statement needs the vector form.
    Int4 PyRun(std::string script);

private:
    // Which interpreter started by a runner this one relies on; 0 for none.
    unsigned long _OwnGeneration;
};

#endif
