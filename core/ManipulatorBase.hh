// Base of operations that change one target object in place. The target is
// borrowed: the manipulator never deletes it, and the caller keeps it alive
// while the manipulator works on it.
#ifndef KOLTA_MANIPULATORBASE_HH
#define KOLTA_MANIPULATORBASE_HH

#include "core/KoltaHeader.hh"

#include <iostream>

template <class T>
class ManipulatorBase {
public:
    ManipulatorBase() : _Target(NULL) {}
    ~ManipulatorBase() { _Target = NULL; }

    void SetTarget(T* p) { _Target = p; }
    T* Put() { return _Target; }
    // A new copy of the target that the caller owns; NULL with a report when
    // there is no target.
    T* Duplicate() {
        if (_Target == NULL) {
            std::cout << "ManipulatorBase::Duplicate()" << std::endl;
            std::cout << "No target is set; returns NULL." << std::endl;
            return NULL;
        }
        T* copy = new T();
        *copy = *_Target;
        return copy;
    }
    void Clear() { _Target = NULL; }

protected:
    T* _Target;
};

#endif
