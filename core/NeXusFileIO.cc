/*
 * Writes one container to a NeXus file of its own and reads it back, with two templates doing the
 * work for all three container types. The public writers choose a group name and a layout and pass
 * to _Write, which opens two outer groups, stores the container inside them and reports one
 * success flag for the whole file. The public readers create an empty container and pass it to
 * _Read, which goes down two levels by the entries the file lists and lets ReadNeXusFile fill it.
 * Damage noted on the way empties the container again.
 */
#include "core/NeXusFileIO.hh"

#include "core/ReadNeXusFile.hh"
#include "core/WriteNeXusFile.hh"

#include <napi.h>

#include <iostream>

namespace {

// Matches the signature the NeXus API asks of an error function and drops the message.
void Quiet(void*, char*) {}

// The NeXus API's own reports are held back while a whole file is written, so
// that a failed write reaches the caller as one message; the error function
// in force before is restored afterwards.
class QuietNeXus {
public:
    // The function in force is saved before the replacement is set, so the destructor can put it
    // back however the scope is left.
    QuietNeXus() : _old(NXMGetError()) { NXMSetTError(NULL, Quiet); }
    ~QuietNeXus() { NXMSetTError(NULL, _old); }

private:
    ErrFunc _old;
};

// The legacy writers take a pointer; they only read through it.
void WriteLegacy(WriteNeXusFile& w, const std::string& name, const ElementContainer& M) {
    // One overload per container type lets the template _Write call the legacy writer without
    // knowing the type.
    w.WriteDataP(name, const_cast<ElementContainer*>(&M));
}
void WriteLegacy(WriteNeXusFile& w, const std::string& name, const ElementContainerArray& M) {
    w.WriteDataP(name, const_cast<ElementContainerArray*>(&M));
}
void WriteLegacy(WriteNeXusFile& w, const std::string& name, const ElementContainerMatrix& M) {
    w.WriteDataP(name, const_cast<ElementContainerMatrix*>(&M));
}

}  // namespace

template <class C>
Bool NeXusFileIO::_Write(const C& M, const std::string& group, const std::string& FileName,
                         const std::string& UserName, UInt4 CompMode, bool legacy) {
    bool good = false;
    {
        // Declared before the writer and so destroyed after it: reports made while the writer is
        // torn down are held back too. The block ends before the message below, when the earlier
        // error function is back in force.
        QuietNeXus quiet;
        WriteNeXusFile w(FileName, UserName, CompMode);
        w.MakeOpenGroup("Entry1", "NXentry");
        w.MakeOpenGroup("Data1", "NXdata");
        // Both branches are compiled for each container type, so a new type needs a WriteLegacy
        // overload as well as a WriteData one.
        if (legacy) {
            WriteLegacy(w, group, M);
        } else {
            w.WriteData(group, M);
        }
        // The two closes match the two groups opened above and must come before the file is
        // closed.
        w.CloseGroup();
        w.CloseGroup();
        w.CloseNeXusFile();
        // Asked after the file is closed, so that a failure recorded during closing counts as
        // well.
        good = w.PutWriteStatus();
    }
    if (!good) std::cout << "NeXusFileIO::Write(): failed to write " << FileName << std::endl;
    return good;
}

Bool NeXusFileIO::Write(const ElementContainerMatrix& M, std::string FileName, std::string UserName, UInt4 CompMode) {
    return _Write(M, "ElementContainerMatrixData", FileName, UserName, CompMode, false);
}

Bool NeXusFileIO::Write(const ElementContainerArray& M, std::string FileName, std::string UserName, UInt4 CompMode) {
    return _Write(M, "ElementContainerArrayData", FileName, UserName, CompMode, false);
}

Bool NeXusFileIO::Write(const ElementContainer& M, std::string FileName, std::string UserName, UInt4 CompMode) {
    return _Write(M, "ElementContainerData", FileName, UserName, CompMode, false);
}

namespace {

Bool NoContainer() {
    // The P writers come here before _Write is reached, so a NULL container creates no file.
    std::cout << "NeXusFileIO::WriteP(): no container given." << std::endl;
    return false;
}

}  // namespace

Bool NeXusFileIO::WriteP(ElementContainerMatrix* M, std::string FileName, std::string UserName, UInt4 CompMode) {
    if (M == NULL) return NoContainer();
    return _Write(*M, "ElementContainerMatrixData", FileName, UserName, CompMode, true);
}

Bool NeXusFileIO::WriteP(ElementContainerArray* M, std::string FileName, std::string UserName, UInt4 CompMode) {
    if (M == NULL) return NoContainer();
    return _Write(*M, "ElementContainerArrayData", FileName, UserName, CompMode, true);
}

Bool NeXusFileIO::WriteP(ElementContainer* M, std::string FileName, std::string UserName, UInt4 CompMode) {
    if (M == NULL) return NoContainer();
    return _Write(*M, "ElementContainerData", FileName, UserName, CompMode, true);
}

// Each level takes the first entry the file lists; only groups this call
// opened are closed again. A file that contradicts itself (a child, a vector
// or a data set missing, counts or sizes that disagree) gives the neutral
// result, an empty container, and one line naming what is wrong.
template <class C>
void NeXusFileIO::_Read(const std::string& FileName, C& t, const char* caller) {
    ReadNeXusFile r(FileName);
    int opened = 0;
    // The counter records how many groups were really opened; a failed open stops the descent, and
    // the closing loop at the end undoes just that many.
    for (; opened < 2; ++opened) {
        std::vector<std::string> entry = r.GetNextEntry();
        if (r.OpenGroup(entry[0], entry[1]) != NX_OK) break;
    }
    if (opened == 2) {
        std::vector<std::string> entry = r.GetNextEntry();
        // Cleared so that only damage met while reading the container itself decides the result.
        r._damage.clear();
        r.ReadData(entry[0], t);
        if (!r._damage.empty()) {
            std::cout << "NeXusFileIO::" << caller << "(): " << FileName << " cannot be read: " << r._damage << "."
                      << std::endl;
            // What was read before the damage showed is thrown away, so the caller gets no
            // half-filled container.
            t = C();
        }
    }
    for (int i = 0; i < opened; ++i) r.CloseGroup();
}

ElementContainer NeXusFileIO::ReadElementContainer(std::string FileName) {
    ElementContainer t;
    _Read(FileName, t, "ReadElementContainer");
    return t;
}

ElementContainerArray NeXusFileIO::ReadElementContainerArray(std::string FileName) {
    ElementContainerArray t;
    _Read(FileName, t, "ReadElementContainerArray");
    return t;
}

ElementContainerMatrix NeXusFileIO::ReadElementContainerMatrix(std::string FileName) {
    ElementContainerMatrix t;
    _Read(FileName, t, "ReadElementContainerMatrix");
    return t;
}

ElementContainer* NeXusFileIO::ReadElementContainerP(std::string FileName) {
    // The new container is handed to the caller, who must delete it; when nothing could be read it
    // is an empty one and not NULL.
    ElementContainer* t = new ElementContainer();
    _Read(FileName, *t, "ReadElementContainerP");
    return t;
}

ElementContainerArray* NeXusFileIO::ReadElementContainerArrayP(std::string FileName) {
    ElementContainerArray* t = new ElementContainerArray();
    _Read(FileName, *t, "ReadElementContainerArrayP");
    return t;
}

ElementContainerMatrix* NeXusFileIO::ReadElementContainerMatrixP(std::string FileName) {
    ElementContainerMatrix* t = new ElementContainerMatrix();
    _Read(FileName, *t, "ReadElementContainerMatrixP");
    return t;
}
