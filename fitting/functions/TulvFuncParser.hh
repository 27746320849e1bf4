// Turns a function expression such as "g+l+c" into the ordered list of model
// functions it names; operators, brackets and digits carry no meaning. Every
// parser creates its own 25 built-in function objects, which live until the
// process ends, so lists it returned stay valid after the parser is gone.
#ifndef OPTRELL_TULVFUNCPARSER_HH
#define OPTRELL_TULVFUNCPARSER_HH

#include "fitting/common/TulvMessage.hh"
#include "fitting/functions/TulvFuncBase.hh"

#include <string>
#include <utility>
#include <vector>

class TulvFuncParser : public TulvMessage {
    std::string expression;
    UInt4 position;
    std::vector<TulvFuncBase*>* buildInFuncList;

public:
    static const std::string className;

    // Token kinds.
    enum { END_OF_EXPRESSION = 0, NAME = 1, CHARACTER = 2 };
    typedef std::pair<Int4, std::string> Token;

    TulvFuncParser(std::string expression);
    virtual ~TulvFuncParser();

    std::vector<TulvFuncBase*> parse();
    Token getToken();
    void createBuildInFuncList();

private:
    TulvFuncParser(const TulvFuncParser&) = delete;
    TulvFuncParser& operator=(const TulvFuncParser&) = delete;
};

#endif
