// Base of operations that take input objects and produce output objects.
// Inputs are either copied in and owned (SetInput) or borrowed (SetInputP; the
// caller keeps them alive while the operator uses them). Outputs are made by
// the derived class, appended to _Outputs, owned by the operator and handed
// out as copies by Put. Owned inputs and all outputs are freed by Clear and by
// the destructor.
#ifndef KOLTA_OPERATORBASE_HH
#define KOLTA_OPERATORBASE_HH

#include "core/KoltaHeader.hh"

#include <iostream>
#include <vector>

template <class In, class Out>
class OperatorBase {
public:
    OperatorBase() {}
    virtual ~OperatorBase() { Clear(); }

    // A copy would free the same inputs and outputs a second time.
    OperatorBase(const OperatorBase&) = delete;
    OperatorBase& operator=(const OperatorBase&) = delete;

    // The operator copies value and owns the copy.
    void SetInput(In value) {
        In* copy = new In();
        *copy = value;
        _Inputs.push_back(copy);
        _OwnedInputs.push_back(true);
    }
    // Borrowed: never deleted by the operator.
    void SetInputP(In* p) {
        _Inputs.push_back(p);
        _OwnedInputs.push_back(false);
    }
    // Input i itself; NULL with a report when there is no input i.
    In* PutInput(UInt4 i) {
        if (i < _Inputs.size()) return _Inputs[i];
        std::cout << "OperatorBase::PutInput(index)" << std::endl;
        std::cout << "The index is too large." << std::endl;
        std::cout << "The present size of the input storage is " << _Inputs.size() << "." << std::endl;
        return NULL;
    }
    // A copy of output i; a default-constructed Out when there is none.
    Out Put(UInt4 i) {
        Out result;
        if (i < _Outputs.size()) {
            if (_Outputs[i] != NULL) result = *_Outputs[i];
            return result;
        }
        if (!_Outputs.empty()) {
            std::cout << "OperatorBase::Put(index)" << std::endl;
            std::cout << "The index is too large." << std::endl;
            std::cout << "The present size of the output storage is " << _Outputs.size() << "." << std::endl;
            std::cout << "To avoid causing errors," << std::endl;
            std::cout << "a data object initialized by the constructor is returned." << std::endl;
        }
        return result;
    }
    UInt4 InputObjNumber() { return static_cast<UInt4>(_Inputs.size()); }
    UInt4 OutputObjNumber() { return static_cast<UInt4>(_Outputs.size()); }

    void Clear() {
        for (size_t j = 0; j < _Inputs.size(); ++j) {
            if (_OwnedInputs[j] && _Inputs[j] != NULL) delete _Inputs[j];
        }
        ClearOutput();
        _Inputs.clear();
        _OwnedInputs.clear();
    }
    void ClearOutput() {
        for (size_t j = 0; j < _Outputs.size(); ++j) delete _Outputs[j];
        _Outputs.clear();
    }

protected:
    std::vector<In*> _Inputs;
    std::vector<Out*> _Outputs;
    // One flag per input: true when the operator made the input and frees it.
    std::vector<bool> _OwnedInputs;
};

#endif
