/*
 * Hands one parameter vector to a list of evaluators and joins what they compute into the flat
 * arrays a least-squares minimiser works on. The constructors build the evaluators from function
 * lists, histograms and domains; set passes the current parameters on, and eval and evalJacobian
 * then work with them. Both walk the list in the same order and advance by the number of points in
 * each evaluator, so value i and Jacobian row i belong to the same point. output prints a table of
 * the evaluators for inspection.
 */
#include "fitting/lmfit/TulvAdditionalData.hh"

#include "fitting/lmfit/TulvLevmarConsts.hh"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

const std::string TulvAdditionalData::className = "TulvAdditionalData";

TulvAdditionalData::TulvAdditionalData(TulvLevmarControl& control, ElementContainer& src, TulvDomain& domain,
                                       TulvParamSet& set)
    : useWeight(control.useDataWeights), nSeries(1), funcEvalBaseList(new std::vector<TulvFuncEvalBase*>()),
      linklist(NULL) {
    std::vector<TulvFuncBase*> funcs = set.getFuncList(TulvLevmarConsts::FUNCTIONS);
    // Links are passed on when there is one id per parameter; with any other count the evaluator
    // is made without them and its gradient columns stay separate.
    if (set.getVectorSize(TulvLevmarConsts::LINK_IDS) == set.getVectorSize(TulvLevmarConsts::PARAMETER_VALUES)) {
        std::vector<Double> links = set.getVector(TulvLevmarConsts::LINK_IDS);
        funcEvalBaseList->push_back(new TulvFuncEvalBase(useWeight, 1, funcs, src, domain, links));
    } else {
        funcEvalBaseList->push_back(new TulvFuncEvalBase(useWeight, 1, funcs, src, domain));
    }
}

TulvAdditionalData::TulvAdditionalData(TulvLevmarControl& control, ElementContainerArray& srcs,
                                       std::vector<TulvDomain>& domains, TulvParamSet& set)
    : useWeight(control.useDataWeights), nSeries(srcs.PutSize()),
      funcEvalBaseList(new std::vector<TulvFuncEvalBase*>()), linklist(NULL) {
    std::vector<std::vector<TulvFuncBase*> > matrix = set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS);
    if (matrix.size() != nSeries)
        errorMessage(className,
                     "TulvAdditionalData(TulvLevmarControl&, ElementContainerArry&, std::vector<TulvDomain>& "
                     "TulvParamSet&)",
                     __FILE__, __LINE__, "invalid argument\n");
    // Ties hold while minimising: every data set's sum applies the link ids.
    const bool linked =
        set.getVectorSize(TulvLevmarConsts::LINK_IDS) == set.getVectorSize(TulvLevmarConsts::PARAMETER_VALUES);
    std::vector<Double> links;
    if (linked) links = set.getVector(TulvLevmarConsts::LINK_IDS);
    // The loop ends at the shortest of the three lists, so no index runs past an end. nSeries goes
    // into the point factors of each evaluator, which turns the joint sum of squares into an
    // average over the data sets.
    for (UInt4 i = 0; i < nSeries && i < matrix.size() && i < domains.size(); ++i) {
        ElementContainer* src = srcs.PutPointer(i);
        if (linked)
            funcEvalBaseList->push_back(new TulvFuncEvalBase(useWeight, nSeries, matrix[i], *src, domains[i], links));
        else
            funcEvalBaseList->push_back(new TulvFuncEvalBase(useWeight, nSeries, matrix[i], *src, domains[i]));
    }
}

TulvAdditionalData::~TulvAdditionalData() {
    // The evaluators go before the vector that holds their pointers. linklist is not deleted here.
    if (funcEvalBaseList != NULL)
        for (TulvFuncEvalBase* e : *funcEvalBaseList) delete e;
    delete funcEvalBaseList;
}

TulvFuncEvalBase* TulvAdditionalData::evaluator(UInt4 i) const {
    // The header's indexed accessors pass through here, so a bad index gives std::out_of_range
    // instead of a read past the list.
    if (funcEvalBaseList == NULL || i >= funcEvalBaseList->size())
        throw std::out_of_range(className + "::evaluator(UInt4): index out of range");
    return (*funcEvalBaseList)[i];
}

Bool TulvAdditionalData::check() const {
    // Having nothing to check counts as success, whether the list is null or empty.
    if (funcEvalBaseList == NULL || funcEvalBaseList->empty()) return true;
    bool failed = false;
    for (UInt4 i = 0; i < funcEvalBaseList->size(); ++i) {
        if (!failed && (*funcEvalBaseList)[i]->check()) continue;
        failed = true;
        errorMessage(className, "check()", __FILE__, __LINE__, "the %u-th. function data\n", i);
    }
    return !failed;
}

void TulvAdditionalData::set(std::vector<Double>& p) {
    if (funcEvalBaseList == NULL) return;
    for (TulvFuncEvalBase* e : *funcEvalBaseList) e->set(p);
}

void TulvAdditionalData::eval(Int4 n, Double* y) {
    Int4 total = 0;
    for (TulvFuncEvalBase* e : *funcEvalBaseList) total += static_cast<Int4>(e->x->size());
    // Compared first, so a short array is never written past its end.
    if (total != n) {
        errorMessage(className, "eval(Int4, Double *)", __FILE__, __LINE__, "invalid array size: %d\n", total);
        // With too many points y is left untouched. With too few the values are still written and
        // the tail of y keeps its old content: 7 points for n = 10 fill y[0] to y[6].
        if (total > n) return;
    }
    Int4 offset = 0;
    for (TulvFuncEvalBase* e : *funcEvalBaseList) {
        // Sets of 3 and 4 points write to y and y + 3. The evaluator ignores the count it is
        // handed, which is why the total is compared above.
        e->eval(n, y + offset);
        offset += static_cast<Int4>(e->x->size());
    }
}

// Rows are m values wide, so a set's first row lies offset * m values into jac: with m = 2 and 3
// points in the first set, the second set starts at jac + 6.
void TulvAdditionalData::evalJacobian(Int4, Int4 m, Double* jac) {
    size_t offset = 0;
    for (TulvFuncEvalBase* e : *funcEvalBaseList) {
        e->gradientRows(jac + offset * m, static_cast<size_t>(m));
        offset += e->x->size();
    }
}

void TulvAdditionalData::output(UInt4 indent) const {
    std::ostringstream os;
    os << std::setw(indent) << "" << std::setw(5) << "No." << " " << std::setw(5) << "point" << " " << std::setw(50)
       << "--------------------- TulvDomain ---------------------" << " " << std::setw(46)
       << "------------------ weight ------------------" << " " << std::setw(8) << "function" << "\n";
    if (funcEvalBaseList != NULL) {
        for (UInt4 i = 0; i < funcEvalBaseList->size(); ++i) {
            const TulvFuncEvalBase* e = (*funcEvalBaseList)[i];
            // An evaluator without centres is shown with zeros, so front and back are not called
            // on an empty vector.
            const size_t n = e->x != NULL ? e->x->size() : 0;
            os << std::setw(indent) << "" << std::setw(5) << i << " " << std::setw(5) << n << " " << "["
               << std::setw(23) << (e->bounds.size() > 0 ? e->bounds[0] : 0.0) << ", " << std::setw(23)
               << (e->bounds.size() > 1 ? e->bounds[1] : 0.0) << "]" << " " << std::setw(23)
               << (n > 0 ? e->w->front() : 0.0) << std::setw(23) << (n > 0 ? e->w->back() : 0.0) << " ";
            for (UInt4 k = 0; k < e->f->getNumberOfComponents(); ++k) os << (k ? " " : "") << e->f->getSymbol(k);
            os << " (" << e->f->getNumberOfRequiredParam() << ")" << "\n";
        }
    }
    os << "\n";
    std::cout << os.str() << std::flush;
}
