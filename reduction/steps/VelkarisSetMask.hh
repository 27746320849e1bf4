// Marks parts of an instrument's data as unusable, from a mask file in text
// form (".txt": tokens d and d.p, detector d or pixel position p of it) or in
// XML form (".xml": maskInfo/masklist/mask entries by pixel id, detector,
// pixel position and axis ranges). Whole pixels and detectors get "MASKED" =
// 1 in their headers; a range of a spectrum gets negative errors. Intensities
// and x values are never changed.
//
// The target matrix is lent by the caller and never freed; the object owns
// its XML store (every loaded file stays in it until the object goes).
#ifndef VELKARIS_VELKARISSETMASK_HH
#define VELKARIS_VELKARISSETMASK_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"

#include <iosfwd>
#include <string>
#include <vector>

class VelkarisSetMask {
public:
    VelkarisSetMask();
    VelkarisSetMask(ElementContainerMatrix* ecm);
    VelkarisSetMask(ElementContainerMatrix* ecm, std::string filename);
    VelkarisSetMask(ElementContainerMatrix* ecm, std::string filename, std::string key);
    ~VelkarisSetMask();
    VelkarisSetMask(const VelkarisSetMask&) = delete;
    VelkarisSetMask& operator=(const VelkarisSetMask&) = delete;

    // A name without folder is also looked for in the parameter folders.
    Bool ReadFile(std::string filename);
    void SetAxisKey(std::string a_key);
    Bool Execute();
    // Ranges [start1, end1, start2, end2, ...] along key (empty: the x key);
    // no range masks the whole spectrum. Uses no state of the object.
    void MaskRange(ElementContainer* ec, std::string key, std::vector<Double> axrange);
    void UnmaskAll();
    // The entries of the text mask file, by detector: null (not listed), an
    // empty list (the whole detector) or a list whose non-null entries mark
    // the listed pixel positions. The lists made here belong to the caller.
    Bool PutListOfTxtMask(std::vector<std::vector<std::vector<Double>*>*>* list);
    // The same as a new Python list (None for an unlisted entry); None when
    // the file cannot be read.
    PyObject* PutListOfTxtMask();

private:
    void Initialize();
    Bool ExecuteXmlMask();
    Bool ExecuteTxtMask();
    Bool _OpenTxt(std::ifstream& in);

    ElementContainerMatrix* _Target;
    BoostXmlParser* _parser;
    std::string _axisKey;
    StringTools* _st;
    std::string _MessageTag;
    std::string _txtMaskFile;
    Bool _isXml;
};

#endif
