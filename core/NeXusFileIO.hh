// Stores one whole spectrum, array or matrix as a NeXus file and loads it
// back: the container group sits at "Entry1" (NXentry) / "Data1" (NXdata),
// named "ElementContainerData", "ElementContainerArrayData" or
// "ElementContainerMatrixData". Write uses the version-2 layout, WriteP the
// legacy one; the readers take either.
//
// No state: every operation opens and closes its file within the call. A
// write that fails anywhere returns false after one message naming the file;
// the readers hand back the container (the P forms a new one that the caller
// owns), empty after one message when the file contradicts itself. One thread
// writes NeXus files at a time.
#ifndef KOLTA_NEXUSFILEIO_HH
#define KOLTA_NEXUSFILEIO_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"

#include <string>

class NeXusFileIO {
public:
    NeXusFileIO() {}
    ~NeXusFileIO() {}

    // The container is only read: a reference writes the same file as a copy.
    Bool Write(const ElementContainerMatrix& M, std::string FileName, std::string UserName, UInt4 CompMode = 1);
    Bool Write(const ElementContainerArray& M, std::string FileName, std::string UserName, UInt4 CompMode = 1);
    Bool Write(const ElementContainer& M, std::string FileName, std::string UserName, UInt4 CompMode = 1);
    Bool WriteP(ElementContainerMatrix* M, std::string FileName, std::string UserName, UInt4 CompMode = 1);
    Bool WriteP(ElementContainerArray* M, std::string FileName, std::string UserName, UInt4 CompMode = 1);
    Bool WriteP(ElementContainer* M, std::string FileName, std::string UserName, UInt4 CompMode = 1);

    ElementContainer ReadElementContainer(std::string FileName);
    ElementContainerArray ReadElementContainerArray(std::string FileName);
    ElementContainerMatrix ReadElementContainerMatrix(std::string FileName);
    ElementContainer* ReadElementContainerP(std::string FileName);
    ElementContainerArray* ReadElementContainerArrayP(std::string FileName);
    ElementContainerMatrix* ReadElementContainerMatrixP(std::string FileName);

private:
    template <class C>
    Bool _Write(const C& M, const std::string& group, const std::string& FileName, const std::string& UserName,
                UInt4 CompMode, bool legacy);
    template <class C>
    void _Read(const std::string& FileName, C& t, const char* caller);
};

#endif
