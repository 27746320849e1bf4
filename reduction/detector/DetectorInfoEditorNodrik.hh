// Detector-information editor of instruments whose detectors are
// position-sensitive tubes read out by Nodrik modules: the base editor plus a
// table of tube parameters, from which it computes the centre and the solid
// angle of any pixel of a tube.
//
// A tube is a detector with one axis; its parameters are the reference point
// P (0-2), the tube vector t from the pixel-0 end to the far end (3-5), the
// distance along the axis from the pixel-0 end to P (6) and, optionally, the
// tube width (7). The origin is the point from which solid angles are seen.
//
// Ownership: the tube table (detPositionInfoVect) and every entry belong to
// the editor. It is a copy of the position records made by SetInfoAsReader;
// later edits reach it only through the next SetInfoAsReader.
#ifndef VELKARIS_DETECTORINFOEDITORNODRIK_HH
#define VELKARIS_DETECTORINFOEDITORNODRIK_HH

#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/DetectorPixelGeometry.hh"
#include "reduction/detector/DetectorPositionTable.hh"

#include <vector>

class DetectorInfoEditorNodrik : public DetectorInfoEditorBase {
public:
    std::vector<std::vector<Double>*>* detPositionInfoVect;

    DetectorInfoEditorNodrik();
    DetectorInfoEditorNodrik(std::string dfile, bool workAsReader = true);
    ~DetectorInfoEditorNodrik();

    bool Read(std::string arg);
    bool SetInfoAsReader();
    void Clear(UInt4 index = 0);
    void ClearReader(UInt4 index = 0);
    bool _makeOutputXmlNodrik();
    bool Write(std::string filepath);
    std::string OutXml(bool withIndent = false);

    // Centre of pixel pixelNo of numOfPixel (x, y, z; with a tube width also
    // the three pixel extents); empty when the tube is unknown or its entry
    // is too short.
    std::vector<Double> CalcPsdPixelPosition(UInt4 det_id, UInt4 pixelNo, UInt4 numOfPixel);
    Double CalcPsdPixelSolidAngle(UInt4 det_id, UInt4 pixelNo, UInt4 numOfPixel);
    // q[0] is the pixel count, q[1..] the tube parameters.
    Double CalcPixelSolidAngle(std::vector<Double>* r, std::vector<Double>* q);
    std::vector<Double> CrossVectorNorm(std::vector<Double> a, std::vector<Double> b);

    void Initialize();

private:
    // Area, kernel and messages of one pixel; omega is 0 when it has no value.
    bool _SolidAngleKernel(const Double* r, Double numOfPixel, const Double* p, size_t size, Double& omega);
};

#endif
