// Writes a spectrum, an array or a matrix as a container text file (headers
// in their one-line form, named vectors as comma-separated columns with six
// significant digits) and reads such files back.
//
// The targets set by a constructor or SetTarget are lent and never freed; a
// Load fills the container it is given, which stays the caller's.
#ifndef VELKARIS_VELKARISCONTAINERTEXTCONVERTER_HH
#define VELKARIS_VELKARISCONTAINERTEXTCONVERTER_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"

#include <cstdio>
#include <string>
#include <vector>

class VelkarisContainerTextConverter {
public:
    VelkarisContainerTextConverter();
    explicit VelkarisContainerTextConverter(ElementContainer* ec);
    explicit VelkarisContainerTextConverter(ElementContainerArray* eca);
    explicit VelkarisContainerTextConverter(ElementContainerMatrix* ecm);
    ~VelkarisContainerTextConverter();

    void Initialize();
    void SetTarget(ElementContainer* ec);
    void SetTarget(ElementContainerArray* eca);
    void SetTarget(ElementContainerMatrix* ecm);

    bool Save(std::string filename);
    bool Save(std::string filename, ElementContainer* _EC);
    bool Save(std::string filename, ElementContainerArray* _ECA);
    bool Save(std::string filename, ElementContainerMatrix* _ECM);

    // True whenever the file could be opened; a file without a block of the
    // wanted level leaves the container unchanged.
    bool Load(std::string filename, ElementContainer* _EC);
    bool Load(std::string filename, ElementContainerArray* _ECA);
    bool Load(std::string filename, ElementContainerMatrix* _ECM);

    void _SaveEC(FILE* fp, ElementContainer* ec);
    void _SaveECA(FILE* fp, ElementContainerArray* eca);
    void _SaveECM(FILE* fp, ElementContainerMatrix* ecm);
    void _ConvEC(const std::vector<std::string>& lines, ElementContainer* ec);
    void _ConvECA(const std::vector<std::string>& lines, ElementContainerArray* eca);
    void _ConvECM(const std::vector<std::string>& lines, ElementContainerMatrix* ecm);
    void _ConvHead(std::string line, HeaderBase* hh);

private:
    void _ReadChildren(FILE* fp, ElementContainerArray* eca, std::string& carried);

    int _targetType;
    ElementContainer* _targetEC;
    ElementContainerArray* _targetECA;
    ElementContainerMatrix* _targetECM;
    StringTools* _st;
};

#endif
