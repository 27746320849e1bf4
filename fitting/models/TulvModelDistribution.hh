// The distribution of one small-angle quantity: a single component or a
// bimodal pair, and the weight grid built from its density. Owns its
// components; their parameters live in the model's set.
#ifndef OPTRELL_TULVMODELDISTRIBUTION_HH
#define OPTRELL_TULVMODELDISTRIBUTION_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelDist.hh"

#include <mxml.h>

#include <utility>
#include <vector>

class TulvModelDistribution {
public:
    // No model: std::invalid_argument.
    explicit TulvModelDistribution(TulvModel* model);
    ~TulvModelDistribution();
    TulvModelDistribution(const TulvModelDistribution&) = delete;
    TulvModelDistribution& operator=(const TulvModelDistribution&) = delete;

    void SetAttr(mxml_node_t* node);
    void GetAttr(mxml_node_t* node);
    void SetNDiv(Int4 n) { ndiv = n; }
    Int4 GetNDiv() const { return ndiv; }
    Bool IsBimodal() const { return bimodal; }
    std::vector<std::pair<Double, Double> > GetWeight() const;

    TulvModelDist* GetFirst() { return first; }
    TulvModelDist* GetSecond() { return second; }
    // Creates the components when missing (for building a model in code).
    TulvModelDist* NewFirst();
    TulvModelDist* NewSecond();
    void SetBimodal(Bool b) { bimodal = b; }

private:
    TulvModel* model;
    Bool bimodal;
    Int4 ndiv;
    TulvModelDist* first;
    TulvModelDist* second;
};

#endif
