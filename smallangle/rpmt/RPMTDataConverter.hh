// Converts raw event files of an RPMT read out by tube-type (Nodrik) event
// electronics into Nodrik module files: the two neutron records of one
// neutron (one per axis, each with its two pulse heights) are paired by
// their times of flight, the detector channel is taken from one axis and
// the position along the detector from the other, and the position is
// encoded back as a pair of pulse heights. Module k of the output holds
// channels 8 (k - 2) ... 8 (k - 2) + 7; module 1 only T0 and clock records.
// Also builds the pulse-height spectra of both axes.
//
// Record (8 bytes, big-endian fields): 0x5A neutron (bytes 1-3 TOF, byte 4
// axis, bytes 5-7 two 12-bit pulse heights), 0x5B T0, 0x5C clock.
// Everything runs in the caller's thread; the fields are the only state.
#ifndef SANSRED_RPMTDATACONVERTER_HH
#define SANSRED_RPMTDATACONVERTER_HH

#include "core/ElementContainer.hh"
#include "core/StringTools.hh"

#include <string>
#include <vector>

class RPMTDataConverter {
public:
    RPMTDataConverter();
    ~RPMTDataConverter();

    void SetDaqId(UInt4 id) { _DaqId = id; }
    void SetBinWidth(UInt4 n);
    // 0 stands for 304.
    void SetChannelSize(UInt4 x, UInt4 y = 0);
    Bool SetChannelShift(Int4 x, Int4 y);
    // Layout and windows from the sas/rpmt section of the run's detector
    // information (detInfoFile, else the run's own); false when the run's
    // analysis environment or parameter files are not found.
    Bool SetParamsFromAnaEnv(UInt4 runNo, UInt4 mode, std::string wiringFile = "", std::string detInfoFile = "");

    // (t, axis, PHl, PHr, binned position) of an accepted neutron record;
    // empty when its axis is neither code or its pulse height is outside
    // the axis's window.
    std::vector<UInt4> DecodeOneEvent(const UChar* record, UInt4 lldX, UInt4 hldX, UInt4 lldY, UInt4 hldY);
    // Bytes 1-7 of record: the TOF, the channel code and the position as
    // two pulse heights.
    void EncodeNeutronEvent(UChar* record, UInt4 t, UInt4 channel, UInt4 position);
    void ReplaceModuleNo(UChar* record, UInt4 n) { record[2] = static_cast<UChar>(n); }

    // The files are read in the given order as one stream (an empty file is
    // passed over); a discriminator of 0 is the field's. False when a file
    // cannot be opened or made, an output would overwrite an input, the
    // list is empty or _binWidth is 0.
    Bool Execute(std::vector<std::string> files, std::string outDir, UInt4 runNo, UInt4 lldX = 0, UInt4 hldX = 0,
                 UInt4 lldY = 0, UInt4 hldY = 0, UInt4 window = 32);
    // Spectra of the summed pulse heights of paired records: first of the
    // axis-1 record, second of the axis-0 record, in bins of binWidth up to
    // maxPH (pairs beyond the last bin are not counted).
    Bool PutPulseHeight(ElementContainer* first, ElementContainer* second, std::vector<std::string> files,
                        UInt4 binWidth = 1, UInt4 maxPH = 2048, UInt4 window = 32);
    // Joins folder and file name with exactly one "/", in place.
    void _addPath(std::string& path, std::string name);

    // The output file name of a module.
    std::string OutputFileName(UInt4 runNo, UInt4 moduleNo) const;

    UInt4 _EventSize;
    UChar _HeaderT0;
    UChar _HeaderClock;
    UChar _HeaderNeutron;
    UInt4 _PositionScale;
    UInt4 _numOfLines;
    UInt4 _binWidth;
    UInt4 _size_Xch;
    UInt4 _size_Ych;
    Int4 _XchShift;
    Int4 _YchShift;
    UInt4 _XchOffset;
    UInt4 _YchOffset;
    UInt4 _AxisX;
    UInt4 _AxisY;
    UInt4 _LLD_X;
    UInt4 _LLD_Y;
    UInt4 _HLD_X;
    UInt4 _HLD_Y;
    UInt4 _DaqId;
    std::string _MessageTag;

private:
    StringTools* _stools;
    void _SetOffsets();
    void _DebugValues(const std::string& label);

    RPMTDataConverter(const RPMTDataConverter&);
    RPMTDataConverter& operator=(const RPMTDataConverter&);
};

#endif
