// Editor of the detector information of a small-angle instrument with an
// RPMT: the run-number aware tube editor (its underlying DetectorInfoEditorNodrik
// reads and writes the common sections) plus the sas/rpmt section record and
// a beam-centre pixel and rotation angle with which the detector positions
// are rewritten before every output.
//
// Ownership: the section record (_instRPMT, null until a file was read) and
// the string tools are the editor's. The positions converted for output are
// always derived from the positions as read or set, so repeated outputs are
// the same.
#ifndef SANSRED_SASDETECTORINFOEDITORRPMT_HH
#define SANSRED_SASDETECTORINFOEDITORRPMT_HH

#include "core/StringTools.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
#include "smallangle/rpmt/DetectorInfoTagDefineSAS.hh"
#include "smallangle/rpmt/SASDetectorInfoInstRPMT.hh"

#include <map>
#include <string>
#include <utility>
#include <vector>

class SASDetectorInfoEditorRPMT : public VelkarisDetectorInfoEditorNodrik {
public:
    SASDetectorInfoEditorRPMT();
    // Reads the file (or XML text); with doSetInfoAsReader also the reader tables.
    SASDetectorInfoEditorRPMT(std::string path, bool doSetInfoAsReader = true);
    ~SASDetectorInfoEditorRPMT();

    // The common sections, then sas/rpmt; on failure the earlier read state.
    Bool Read(std::string path);
    void ImportInstSASRPMTInfo();
    Bool Write(std::string path);
    std::string OutXml(bool indent = false);
    Bool _makeOutputXmlSASRPMTInfo();
    Bool _convPositionInfo();
    // Drops the section record, then the records of that kind.
    void Clear(UInt4 kind = 0);
    void Dump();

    Bool SetChannelShift(Int4 x, Int4 y);
    // Refused when either coordinate is negative.
    Bool SetBeamCenterPixel(Double x, Double y);
    Bool SetRotateAngle(Double degrees);
    Bool SetIncidentGravityParam(Double g);

    UInt4 PutNumOfLines();
    UInt4 PutBinWidth();
    UInt4 PutSizeXch();
    UInt4 PutSizeYch();
    Int4 PutXchShift();
    Int4 PutYchShift();
    std::pair<UInt4, UInt4> PutPHRangeX();
    std::pair<UInt4, UInt4> PutPHRangeY();
    Double PutIncidentGravityParam();
    Double PutPixelSizeX() { return _PixelSizeX; }
    Double PutPixelSizeY() { return _PixelSizeY; }
    Double PutL2();
    std::pair<Double, Double> PutBeamCenterPixel() const { return std::make_pair(_BeamCenterX, _BeamCenterY); }
    Double PutRotateAngle() const { return _RotateAngle; }

    DetectorInfoTagDefineSAS SASTAG;
    // Owned; public so scripts can change the fields without a setter.
    SASDetectorInfoInstRPMT* _instRPMT;

private:
    std::string _MessageTagRPMT;
    StringTools* _stools;
    Double _BeamCenterX, _BeamCenterY;
    Double _RotateAngle;
    Double _PixelSizeX, _PixelSizeY;
    std::string _KeyRead, _KeyWrite;
    // By detector id: the parameters as read or set, and what the last
    // conversion stored in their place.
    std::map<UInt4, std::vector<Double> > _SourcePositions, _ConvertedPositions;

    std::string _SectionPath() const;
    void _ForgetConversion();

    SASDetectorInfoEditorRPMT(const SASDetectorInfoEditorRPMT&);
    SASDetectorInfoEditorRPMT& operator=(const SASDetectorInfoEditorRPMT&);
};

#endif
