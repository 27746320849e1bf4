/*
 * Splits an expression into tokens and looks each name up among the built-in functions. The
 * constructor creates the function objects and records their list in a process-wide registry,
 * which has to happen before parse can search it. parse then draws tokens from getToken, which
 * advances the shared member position, and collects pointers to the matching objects. The pointers
 * are borrowed: callers must not delete them.
 */
#include "fitting/functions/TulvFuncParser.hh"

#include "fitting/functions/TulvAugmentedLorentzian.hh"
#include "fitting/functions/TulvAugmentedLorentzianConv.hh"
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvConstantConv.hh"
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"
#include "fitting/functions/TulvDampedHarmonicOscillatorConv.hh"
#include "fitting/functions/TulvDeltaConv.hh"
#include "fitting/functions/TulvErrorFunction.hh"
#include "fitting/functions/TulvExponential.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvGaussianConv.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvLorentzianConv.hh"
#include "fitting/functions/TulvPolynomial1.hh"
#include "fitting/functions/TulvPolynomial1Conv.hh"
#include "fitting/functions/TulvPolynomial2.hh"
#include "fitting/functions/TulvPolynomial2Conv.hh"
#include "fitting/functions/TulvPolynomial3.hh"
#include "fitting/functions/TulvPolynomial3Conv.hh"
#include "fitting/functions/TulvPseudoVoigt1.hh"
#include "fitting/functions/TulvPseudoVoigt1Conv.hh"
#include "fitting/functions/TulvPseudoVoigt2.hh"
#include "fitting/functions/TulvPseudoVoigt2Conv.hh"
#include "fitting/functions/TulvTrapezoid.hh"
#include "fitting/functions/TulvTriangle.hh"

#include <cctype>
#include <mutex>

const std::string TulvFuncParser::className = "TulvFuncParser";

namespace {

// Every built-in list stays reachable from here for the life of the process:
// sums and parameter sets keep pointing at its functions.
std::mutex& registryLock() {
    // Allocated and never deleted, so the mutex remains usable while static objects are being
    // destroyed at exit.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void keepForever(std::vector<TulvFuncBase*>* list) {
    // The registry is likewise never destroyed, which keeps its lists and their functions
    // reachable. The lock is needed because parsers on different threads share this vector.
    static std::vector<std::vector<TulvFuncBase*>*>* registry = new std::vector<std::vector<TulvFuncBase*>*>;
    std::lock_guard<std::mutex> guard(registryLock());
    registry->push_back(list);
}

}  // namespace

TulvFuncParser::TulvFuncParser(std::string expr) : expression(expr), position(0), buildInFuncList(nullptr) {
    createBuildInFuncList();
}

// Leaves the function list alone, because vectors returned by parse still point into it.
TulvFuncParser::~TulvFuncParser() {}

// The order counts: parse takes the first entry whose symbol or name matches, so a new function
// that reuses an existing symbol further down would not be found by that symbol.
void TulvFuncParser::createBuildInFuncList() {
    std::vector<TulvFuncBase*>* list = new std::vector<TulvFuncBase*>{
        new TulvConstant,
        new TulvConstantConv,
        new TulvPolynomial1,
        new TulvPolynomial1Conv,
        new TulvPolynomial2,
        new TulvPolynomial2Conv,
        new TulvPolynomial3,
        new TulvPolynomial3Conv,
        new TulvDeltaConv,
        new TulvExponential,
        new TulvErrorFunction,
        new TulvGaussian,
        new TulvGaussianConv,
        new TulvLorentzian,
        new TulvLorentzianConv,
        new TulvAugmentedLorentzian,
        new TulvAugmentedLorentzianConv,
        new TulvPseudoVoigt1,
        new TulvPseudoVoigt2,
        new TulvPseudoVoigt1Conv,
        new TulvPseudoVoigt2Conv,
        new TulvDampedHarmonicOscillator,
        new TulvDampedHarmonicOscillatorConv,
        new TulvTriangle,
        new TulvTrapezoid,
    };
    keepForever(list);
    buildInFuncList = list;
}

// A name is a letter followed by letters or digits, so "p1c" is one token, whereas "2g" gives the
// character "2" and then the name "g". Once the end is reached, further calls keep returning
// END_OF_EXPRESSION.
TulvFuncParser::Token TulvFuncParser::getToken() {
    const size_t n = expression.size();
    while (position < n && std::isspace(static_cast<unsigned char>(expression[position]))) ++position;
    if (position >= n) return Token(END_OF_EXPRESSION, "");
    // The cast to unsigned char is required: the cctype functions are undefined for negative
    // values, which a plain char may hold for non-ASCII bytes.
    const unsigned char first = static_cast<unsigned char>(expression[position]);
    if (std::isalpha(first)) {
        const size_t start = position;
        while (position < n && std::isalnum(static_cast<unsigned char>(expression[position]))) ++position;
        return Token(NAME, expression.substr(start, position - start));
    }
    ++position;
    return Token(CHARACTER, std::string(1, static_cast<char>(first)));
}

std::vector<TulvFuncBase*> TulvFuncParser::parse() {
    // Starts from the beginning, so parse can be repeated and is unaffected by earlier getToken
    // calls.
    position = 0;
    std::vector<TulvFuncBase*> result;
    for (Token t = getToken(); t.first != END_OF_EXPRESSION; t = getToken()) {
        // Skips operators, brackets and digits without a message; "g+l" and "g l" give the same
        // list.
        if (t.first != NAME) continue;
        TulvFuncBase* found = nullptr;
        for (TulvFuncBase* f : *buildInFuncList) {
            // Either the short symbol or the full name will do, so "g" and "gaussian" find the
            // same object. A function named twice appears twice in the result, as the same
            // pointer.
            if (t.second == f->getSymbol() || t.second == f->getName()) {
                found = f;
                break;
            }
        }
        // An unknown name costs only itself: the names around it are still collected.
        if (found != nullptr) result.push_back(found);
        else warningMessage(className, "parse()", "unknown token %s ignored\n", t.second.c_str());
    }
    // Reached for an empty expression as well as for one whose names are all unknown.
    if (result.empty()) {
        errorMessage(className, "parse()", "no valid function expression: %s\n", expression.c_str());
        return std::vector<TulvFuncBase*>();
    }
    return result;
}
