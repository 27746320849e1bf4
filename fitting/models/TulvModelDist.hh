// One size-distribution component of a small-angle quantity: a kind (none,
// gate, Lorentzian, Gaussian, cosine, log-normal, Schulz) and up to two
// parameters in the model's set, with its density, default range and XML.
#ifndef OPTRELL_TULVMODELDIST_HH
#define OPTRELL_TULVMODELDIST_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModel.hh"

#include <mxml.h>

#include <utility>

class TulvModelDist {
public:
    enum { NONE = 0, GATE = 1, LORENZ = 2, GAUSSIAN = 3, COSINE = 4, LOG_NORMAL = 5, SCHULZ = 6 };

    // No model: std::invalid_argument.
    explicit TulvModelDist(TulvModel* model);
    ~TulvModelDist();
    TulvModelDist(const TulvModelDist&) = delete;
    TulvModelDist& operator=(const TulvModelDist&) = delete;

    void SetAttr(mxml_node_t* node);
    void GetAttr(mxml_node_t* node);
    Double ValueAt(Double x) const;
    Double ValueAtWeight(Double x) const { return ValueAt(x); }
    std::pair<Double, Double> GetDefaultRange(Double t) const;

    Int4 GetKind() const { return kind; }
    // A kind other than none creates the second parameter when missing.
    void SetKind(Int4 k);
    TulvModelParam* GetParam1() { return param1; }
    TulvModelParam* GetParam2() { return param2; }

private:
    TulvModel* model;
    Int4 kind;
    TulvModelParam* param1;
    TulvModelParam* param2;
};

#endif
