// Everything the single-crystal projection and slicing need to know about one
// sample and one cut: lattice constants, orientation (U and V, or a UB matrix,
// with a priority flag), goniometer rotation steps, four view (projection)
// axes, four slice axes and the diagonal folding, plus their XML file (root
// "visualContParams"). The projection calculators own one each; the in-memory
// four-dimensional matrix embeds the same XML text in its files.
//
// Ownership: the object owns its XML store and its string tools; it is not
// copied (holders keep it by pointer). Used from one thread at a time.
#ifndef VELKARIS_VELKARISSQECALCXTALPARAMS_HH
#define VELKARIS_VELKARISSQECALCXTALPARAMS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/Map.hh"
#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisSqeCalcXtalParams {
public:
    // Section bits of the XML members.
    static const UInt4 TOXML_LATTICECONST = 1;
    static const UInt4 TOXML_ORIENTATION = 2;
    static const UInt4 TOXML_PROJECTION = 4;
    static const UInt4 TOXML_SLICINGINFO = 8;
    static const UInt4 TOXML_DIAGONALFOLD = 16;
    static const UInt4 TOXML_UBMATRIX = 32;
    static const UInt4 TOXML_ALL = 255;

    // An empty name gives the example parameters; any other name is loaded
    // through the parameter-file search.
    VelkarisSqeCalcXtalParams(std::string fileName = "");
    ~VelkarisSqeCalcXtalParams();
    VelkarisSqeCalcXtalParams(const VelkarisSqeCalcXtalParams&) = delete;
    VelkarisSqeCalcXtalParams& operator=(const VelkarisSqeCalcXtalParams&) = delete;

    void Initialize(std::string fileName = "");
    void SetExampleParams();

    bool SetLatticeConstants(Double a, Double b, Double c, Double alpha, Double beta, Double gamma);
    bool SetLatticeConstants(const std::vector<Double>& LC);
    bool SetLatticeConstants(PyObject* LC);
    bool SetUVvector(Double ux, Double uy, Double uz, Double vx, Double vy, Double vz, bool isUVPriority = true);
    bool SetUVvector(const std::vector<Double>& U, const std::vector<Double>& V, bool isUVPriority = true);
    bool SetUVvector(PyObject* UV, PyObject* VV, bool isUVPriority = true);
    bool SetUBMatrix(const std::vector<Double>& UB, bool isUBPriority = true);
    bool SetUBMatrix(PyObject* UB, bool isUBPriority = true);
    bool AddRotationStep(std::string axis, Double angle);
    bool SetRotationSteps(std::string steps);
    bool ClearRotationStep();
    bool SetProjectionAxis(std::string id, Double c0, Double c1, Double c2, Double c3, std::string title,
                           std::string unit);
    bool SetProjectionAxes(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3);
    bool SetSliceAxis(std::string id, std::string type, Double min, Double max, Double width, Double folding);
    bool SetSliceAxes(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3, bool anyCombination = false);
    bool SetDiagFolding(std::string type, UInt4 axis1, UInt4 axis2);
    bool SetDiagFolding(PyObject* diagFolding);
    bool SetSampleInfoToData(ElementContainerMatrix* ecm);

    std::vector<Double> PutLatticeConsts() const { return _latticeConsts; }
    std::vector<Double> PutUVector() const { return _uVector; }
    std::vector<Double> PutVVector() const { return _vVector; }
    std::vector<Double> PutUBMatrix() const { return _ubMatrix; }
    bool PutPriorigy() const { return _isPriorityUB; }
    std::vector<Double> PutRotateSteps() const;
    std::vector<Double> PutViewAxes() const;
    std::vector<std::string> PutViewAxesLabels() const;
    std::vector<std::string> PutViewAxesUnits() const;
    std::vector<Double> PutAxRange(UInt4 index, bool isThickRange = false) const;
    std::vector<std::string> PutAxType() const;
    std::vector<Double> PutFolding() const;
    std::vector<UInt4> PutDiagFolding() const;
    std::vector<std::string> PutAxLabels() const;
    std::vector<std::string> PutAxUnits() const;

    void Dump() const;

    // The XML file.
    bool EncodeToXml(UInt4 flags);
    std::string PutXmlString(UInt4 flags = TOXML_ALL);
    bool SaveFile(std::string path, UInt4 flags = TOXML_ALL);
    bool DecodeFromXml(std::string pathOrText, UInt4 flags);
    bool LoadFile(std::string fileName, UInt4 flags = TOXML_ALL);

    std::string filePath;
    std::string version;
    std::string name;

private:
    typedef std::pair<std::vector<Double>, std::vector<std::string> > ViewAxis;
    typedef std::pair<std::string, std::vector<Double> > SliceAxis;

    bool _ConvPyListToDoubleVect(PyObject* list, std::vector<Double>* out, UInt4 start);
    // Axis values by id, each looked up once (a missing id reports through
    // Map::Find and gives an empty value).
    ViewAxis _ViewAxis(UInt4 i) const;
    SliceAxis _SliceAxis(UInt4 i) const;
    // The text at a path of the loaded file (empty when absent) and its
    // comma-separated numbers.
    std::string _TextAt(const std::string& path) const;
    std::vector<Double> _NumbersAt(const std::string& path) const;
    bool _DecodeProjection();
    bool _DecodeSlicing();
    bool _DecodeRotation(const std::string& label, UInt4 flags);

    BoostXmlParser* _xmlParser;
    StringTools* _stringTools;
    bool _isPriorityUB;
    std::vector<Double> _latticeConsts;
    std::vector<Double> _uVector;
    std::vector<Double> _vVector;
    std::vector<Double> _ubMatrix;
    std::vector<std::pair<std::string, Double> > _rotationSteps;
    Map<ViewAxis> _viewAxes;
    Map<SliceAxis> _sliceAxes;
    std::string _diagFoldType;
    std::vector<UInt4> _diagFoldAxes;
};

#endif
