// Make single-data and multi-data methods by type record or long name; the
// caller owns what it gets. Unknown types and names give null.
#ifndef OPTRELL_TULVMETHODFACTORY_HH
#define OPTRELL_TULVMETHODFACTORY_HH

#include "fitting/framework/TulvMethod.hh"

#include <string>

class TulvMethodFactory {
public:
    static TulvMethodFactory* getInstance();
    TulvMethod* createMethod(const TulvMethodType& type);
    TulvMethod* createMethod(std::string name);

private:
    TulvMethodFactory() {}
};

class TulvMultiDataMethodFactory {
public:
    static TulvMultiDataMethodFactory* getInstance();
    TulvMultiDataMethod* createMethod(const TulvMethodType& type);
    TulvMultiDataMethod* createMethod(std::string name);

private:
    TulvMultiDataMethodFactory() {}
};

#endif
