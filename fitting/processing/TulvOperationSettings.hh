// What every operation shares, over one histogram or over an array: the
// method's settings and how a script changes them, the steps by which an
// operation drives its method, and the method it holds (made here from a
// type or a name and then owned, or given by pointer and left to the
// caller). The class name given at construction is the class part of the
// messages.
#ifndef OPTRELL_TULVOPERATIONSETTINGS_HH
#define OPTRELL_TULVOPERATIONSETTINGS_HH

#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/framework/TulvPeakData.hh"
#include "fitting/functions/TulvFuncBase.hh"

#include <string>
#include <vector>

// The constructor forms of an operation over SOURCE (a histogram or an
// array) with METHOD: none; a source; a source with a method, a type record
// or a long name; each of those three with x bounds or bin-index bounds.
// An operation base declares them; a concrete operation hands them to BASE.
#define TULV_OPERATION_BASE_CTORS(CLASS, SOURCE, METHOD)                                                  \
    CLASS();                                                                                              \
    explicit CLASS(SOURCE* src);                                                                          \
    CLASS(SOURCE* src, METHOD* method);                                                                   \
    CLASS(SOURCE* src, const TulvMethodType& type);                                                       \
    CLASS(SOURCE* src, const std::string& name);                                                          \
    CLASS(SOURCE* src, METHOD* method, Double lower, Double upper);                                       \
    CLASS(SOURCE* src, const TulvMethodType& type, Double lower, Double upper);                           \
    CLASS(SOURCE* src, const std::string& name, Double lower, Double upper);                              \
    CLASS(SOURCE* src, METHOD* method, UInt4 first, UInt4 last);                                          \
    CLASS(SOURCE* src, const TulvMethodType& type, UInt4 first, UInt4 last);                              \
    CLASS(SOURCE* src, const std::string& name, UInt4 first, UInt4 last);                                 \
    CLASS(SOURCE* src, Double lower, Double upper);

#define TULV_OPERATION_CTORS(CLASS, BASE, SOURCE, METHOD)                                                  \
    CLASS() : BASE() {}                                                                                   \
    explicit CLASS(SOURCE* src) : BASE(src) {}                                                            \
    CLASS(SOURCE* src, METHOD* m) : BASE(src, m) {}                                                       \
    CLASS(SOURCE* src, const TulvMethodType& t) : BASE(src, t) {}                                         \
    CLASS(SOURCE* src, const std::string& n) : BASE(src, n) {}                                            \
    CLASS(SOURCE* src, METHOD* m, Double lower, Double upper) : BASE(src, m, lower, upper) {}             \
    CLASS(SOURCE* src, const TulvMethodType& t, Double lower, Double upper) : BASE(src, t, lower, upper) {} \
    CLASS(SOURCE* src, const std::string& n, Double lower, Double upper) : BASE(src, n, lower, upper) {}  \
    CLASS(SOURCE* src, METHOD* m, UInt4 first, UInt4 last) : BASE(src, m, first, last) {}                 \
    CLASS(SOURCE* src, const TulvMethodType& t, UInt4 first, UInt4 last) : BASE(src, t, first, last) {}   \
    CLASS(SOURCE* src, const std::string& n, UInt4 first, UInt4 last) : BASE(src, n, first, last) {}

class TulvOperationSettings : public TulvMessage {
public:
    explicit TulvOperationSettings(const std::string& owner) : owner(owner) {}
    virtual ~TulvOperationSettings() {}
    TulvOperationSettings(const TulvOperationSettings&) = delete;
    TulvOperationSettings& operator=(const TulvOperationSettings&) = delete;

    void setParam(TulvParamSet param) { parameters = param; }
    TulvParamSet getParam() const { return parameters; }
    void setParam(std::string key, Bool value);
    void setParam(std::string key, Int4 value);
    void setParam(std::string key, UInt4 value);
    void setParam(std::string key, Double value);
    void setParam(std::string key, std::vector<Double> value);
    void setParam(std::string key, std::vector<std::vector<Double> > value);
    void setParam(std::string key, TulvPeakData value);
    void setParam(std::string key, std::vector<TulvFuncBase*> value);
    void setParam(std::string key, std::vector<std::vector<TulvFuncBase*> > value);
    void setParam(std::string key, UInt4 i, Double v);
    void setParam(std::string key, UInt4 i, UInt4 j, Double v);
    void setParam(std::string key, std::string text);
    void setParam(std::string key, std::vector<std::string> texts);

protected:
#ifndef SWIG
    TulvParamSet parameters;
    // Why the check of the last run refused the settings; empty when it
    // passed or no run was checked.
    std::string refusal;

    // The method's check, then its toInnerForm and fit with the source, the
    // domain(s) and the settings; false, with the refusal kept, when the
    // check refuses.
    template <class M, class S, class D>
    Bool checkAndFit(M& m, S& src, D& domains);
    // Waits, asking once a second, while a method that fits in threads of
    // its own is fitting.
    template <class M>
    static void waitWhileFitting(M& m);
    // Stops a running background fit and waits for its end.
    template <class M>
    static void stopAndJoin(M* m);
    // f(), whose complaint that there is no fit also names the refusal.
    // After a refused check there is no result: an earlier fit's results
    // are not handed out, and func's error names the refusal.
    template <class F>
    auto namingRefusal(const std::string& func, F f) const -> decltype(f());

    // Text of an exception: "<owner>::<func>: <what>".
    std::string text(const std::string& func, const std::string& what) const;
    // Makes method m (or, with none, refuses with std::invalid_argument) ...
    template <class M>
    M* made(M* m, const std::string& func) const;
    // ... and holds it in place of the method held so far, which is deleted
    // when the operation owned it (a fit of its own is not waited for here).
    template <class M>
    void hold(M*& method, M* m, Bool owned);
    template <class M>
    M& require(M* method, Bool withSource, const std::string& func) const;
    // A method of the factory for a type record (never UNKNOWN_METHOD_TYPE)
    // or a long name, or std::invalid_argument naming func; first() checks
    // the other arguments once the type has passed.
    template <class Factory, class First>
    auto create(const TulvMethodType& type, const std::string& func, First first) const
        -> decltype(Factory::getInstance()->createMethod(type));
    template <class Factory, class First>
    auto create(const std::string& name, const std::string& func, First first) const
        -> decltype(Factory::getInstance()->createMethod(name));
    // Binds src and method m (owned when made here) with m's default
    // settings and the domains whole(src) makes; a refusal changes nothing
    // and deletes an owned m.
    template <class S, class M, class D, class Whole>
    void bind(S*& source, M*& method, D& domains, S* src, M* m, Bool owned, Whole whole, const std::string& func);
    Bool ownsMethod = false;

private:
    std::string owner;
    template <class T>
    void put(const std::string& key, T value);
#endif
};

#include "fitting/processing/TulvOperationSettings.tcc"

#endif
