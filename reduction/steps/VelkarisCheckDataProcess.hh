// The processing record of a container: the list of strings under the header
// key "DATAPROCESSED", where every reduction step leaves one entry and by
// which it refuses to run twice. The class only reads and writes the record
// in the header it is given; it holds nothing of it and may be copied freely.
#ifndef VELKARIS_VELKARISCHECKDATAPROCESS_HH
#define VELKARIS_VELKARISCHECKDATAPROCESS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"

#include <string>

class VelkarisCheckDataProcess {
public:
    VelkarisCheckDataProcess();

    // Exact: an entry equal to process; loose: an entry containing it.
    Bool _CheckProcess(HeaderBase* header, std::string process, Bool isExact);
    void _AddProcess(HeaderBase* header, std::string process);
    void _RemoveProcess(HeaderBase* header, std::string process, Bool isExact);

    // The container's own header only, never its children's.
    Bool CheckProcess(ElementContainerMatrix* ecm, std::string process, Bool isExact = true);
    Bool CheckProcess(ElementContainerArray* eca, std::string process, Bool isExact = true);
    Bool CheckProcess(ElementContainer* ec, std::string process, Bool isExact = true);
    void AddProcess(ElementContainerMatrix* ecm, std::string process);
    void AddProcess(ElementContainerArray* eca, std::string process);
    void AddProcess(ElementContainer* ec, std::string process);
    void RemoveProcess(ElementContainerMatrix* ecm, std::string process, Bool isExact = true);
    void RemoveProcess(ElementContainerArray* eca, std::string process, Bool isExact = true);
    void RemoveProcess(ElementContainer* ec, std::string process, Bool isExact = true);

private:
    std::string _recordKey;
};

#endif
