// The interface of a model function of one variable x with a short parameter
// vector: value, first and second x-derivatives and the parameter gradient.
// Function objects are shared by plain pointer (sums, parameter sets, parser
// lists); none of them deletes one, the creator keeps it alive.
#ifndef OPTRELL_TULVFUNCBASE_HH
#define OPTRELL_TULVFUNCBASE_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class TulvFuncBase {
protected:
    UInt4 NumberOfParam;
    std::string name;
    std::string symbol;

public:
    TulvFuncBase() : NumberOfParam(0) {}
    TulvFuncBase(const std::string& name, const std::string& symbol, const UInt4 n)
        : NumberOfParam(n), name(name), symbol(symbol) {}
    TulvFuncBase(const TulvFuncBase& other) = default;
    virtual ~TulvFuncBase() {}

    virtual Double eval(const Double x, const std::vector<Double>& p) = 0;
    virtual Double der1st(const Double x, const std::vector<Double>& p) = 0;
    virtual Double der2nd(const Double x, const std::vector<Double>& p) = 0;
    virtual std::vector<Double> gradient(const Double x, const std::vector<Double>& p) = 0;
    // Appends gradient(x, p) to out. The point-vector gradient of a sum calls
    // it into one reserved vector per point instead of allocating one per
    // component and point (g+l+c on 10^6 points: 400 ms -> 235 ms; the rest
    // is the allocation of the 10^6 per-point vectors themselves).
    virtual void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out);
    // Adds eval(x[j], p) to out[j] for every point. The fitters evaluate a sum
    // over all points at every step; the common shapes override it with one
    // check and a plain loop (g+l+c on 2,000 points: about 1.5x faster).
    virtual void addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out);

    void set(const std::string& name, const std::string& symbol, const UInt4 n);
    std::string getName() const { return name; }
    std::string getSymbol() const { return symbol; }
    UInt4 getNumberOfParam() const { return NumberOfParam; }
    void dump() const;

protected:
    TulvFuncBase& operator=(const TulvFuncBase&) = default;
};

#endif
