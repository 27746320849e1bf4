/*
 * Lets a caller change a method's settings by key, one value at a time. Whole values go through
 * put, which stores them whether or not the key exists; the indexed forms alter an element of a
 * value that is already there. Text forms are first parsed into function lists. A missing key or a
 * failed parse is reported by a message and leaves the settings unchanged, with no exception from
 * these checks.
 */
#include "fitting/processing/TulvOperationSettings.hh"

#include "fitting/functions/TulvFuncParser.hh"

std::string TulvOperationSettings::text(const std::string& func, const std::string& what) const {
    return owner + "::" + func + ": " + what;
}

template <class T>
void TulvOperationSettings::put(const std::string& key, T value) {
    // Chooses between replace and add, so setting a key twice leaves the later value.
    if (parameters.contain(key)) parameters.replace(key, value);
    else parameters.add(key, value);
}

void TulvOperationSettings::setParam(std::string key, Bool value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, Int4 value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, UInt4 value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, Double value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, std::vector<Double> value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, std::vector<std::vector<Double> > value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, TulvPeakData value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, std::vector<TulvFuncBase*> value) { put(key, value); }
void TulvOperationSettings::setParam(std::string key, std::vector<std::vector<TulvFuncBase*> > value) {
    put(key, value);
}

void TulvOperationSettings::setParam(std::string key, UInt4 i, Double v) {
    // An element can only be changed in an existing value; a new key must first be set as a whole
    // vector.
    if (!parameters.contain(key)) {
        errorMessage(owner, "setParam(std::string, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, v);
}

void TulvOperationSettings::setParam(std::string key, UInt4 i, UInt4 j, Double v) {
    if (!parameters.contain(key)) {
        errorMessage(owner, "setParam(std::string&, UInt4, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, j, v);
}

void TulvOperationSettings::setParam(std::string key, std::string text) {
    TulvFuncParser parser(text);
    const std::vector<TulvFuncBase*> list = parser.parse();
    // An empty list counts as a failed parse, so an existing list under the key is not overwritten
    // by it.
    if (list.empty()) {
        errorMessage(owner, "setParam(std::string, std::string)", "fail to craete function list: %s\n", text.c_str());
        return;
    }
    put(key, list);
}

void TulvOperationSettings::setParam(std::string key, std::vector<std::string> texts) {
    // Collects all lists before storing any. If the second of three texts fails, the third is not
    // parsed and the key keeps its old value.
    std::vector<std::vector<TulvFuncBase*> > m;
    for (const std::string& t : texts) {
        TulvFuncParser parser(t);
        const std::vector<TulvFuncBase*> list = parser.parse();
        if (list.empty()) {
            errorMessage(owner, "setParam(std::string, std::vector<std::string>)",
                         "fail to craete function list: %s\n", t.c_str());
            return;
        }
        m.push_back(list);
    }
    put(key, m);
}
