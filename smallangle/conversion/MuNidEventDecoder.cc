/*
 * Sets up a decoder for 16-byte event records on top of the readout template, answers background
 * queries from the wiring dictionary and prints decoded neutrons for diagnosis. The constructor
 * fixes the record size and header bytes before it remakes the thread slots, because the slots
 * depend on that size. Test and Test2 share _TestRecords, which feeds a file record by record to
 * DecodeEventData; Test2 first reads wiring into _wirInfo, while Test uses whatever wiring the
 * decoder already holds.
 */
#include "smallangle/conversion/MuNidEventDecoder.hh"

#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <fstream>
#include <iostream>

template class VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d>;

MuNidEventDecoder::MuNidEventDecoder()
    : VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d>(),
      _MessageTag("MuNidEventDecoder >> "),
      _NumOfMulTh(VelkarisGetNumOfMulTh()),
      _HeaderFamily(0x47),
      _HeaderTrailer(0x4F),
      _HeaderT0(0x8B),
      _HeaderNeutron(0x83),
      _HeaderCheck(0x81),
      _isUsedModuleNoInEvent(true) {
    _EventSize = 16;
    _HeaderT0Event = 0;
    _HeaderClockEvent = 0;
    _HeaderNeutronEvent = 0;
    _MessageTagTemplate = _MessageTag;
    _LineTag = _MessageTag;
    _isWiringDictionaryLent = true;
    // The slots were made for the base's 8-byte records: remade for 16.
    SetNumOfThreadSlots(_NumOfMulTh);
    // The loop runs to the count the base reports, not to _NumOfMulTh, because at least two slots
    // are kept even when one thread is asked for.
    for (UInt4 t = 0; t < PutNumOfThreadSlots(); ++t) _ClearPrevT0Slot(t);
}

MuNidEventDecoder::~MuNidEventDecoder() {}

void MuNidEventDecoder::CalcPixelPosition() { _CalcReadout2dPixelPosition(_MessageTag); }

std::vector<Double>* MuNidEventDecoder::PutTimeDependBackGroundInfo(UInt4 pixelId) {
    if (_wirDict == NULL) return NULL;
    std::vector<std::vector<Double>*>* list = _wirDict->TimeDependBackGroundRegion;
    if (list == NULL || pixelId >= list->size()) return NULL;
    std::vector<Double>* rec = (*list)[pixelId];
    if (rec == NULL || rec->size() < 3) return NULL;
    // The end is tested by a negated comparison so that NaN is refused along with zero and
    // negative values: {1, 0, 500} passes, {0, 0, 500} is switched off.
    if ((*rec)[0] == 0.0 || (*rec)[1] < 0.0 || !((*rec)[2] > 0.0)) return NULL;
    return rec;
}

void MuNidEventDecoder::SetSimpleMode(bool flag) {
    _isUsedModuleNoInEvent = !flag;
    if (_wirInfo != NULL) _wirInfo->IgnoredXml(flag);
}

bool MuNidEventDecoder::_TestRecords(const std::string& eventFile) {
    std::ifstream in(eventFile.c_str(), std::ios::binary);
    if (!in) {
        VelkarisError(_MessageTag + "Test >> fails to open event data file :" + eventFile);
        return false;
    }
    // The frame correction needs offsets this test has none of.
    const bool frame = _isSetFrameBoundary;
    _isSetFrameBoundary = false;
    UChar rec[16];
    // A tail shorter than 16 bytes fails the read and ends the loop without being decoded.
    for (int i = 0; i < 101 && in.read(reinterpret_cast<char*>(rec), 16); ++i) {
        UInt4 pixel = 0;
        Double tof = 0.0;
        UInt4 r = 0;
        try {
            r = DecodeEventData(0, 0, rec, &pixel, &tof, NULL, 0);
        } catch (const std::out_of_range&) {
            // A lookup beyond the wiring tables counts as a dropped record, so the loop goes on
            // and the frame flag is still restored below.
            r = 0;
        }
        if (r == _isNeutronEvent) std::cout << tof << " : " << pixel << std::endl;
    }
    _isSetFrameBoundary = frame;
    return true;
}

bool MuNidEventDecoder::Test(std::string eventFile) { return _TestRecords(eventFile); }

bool MuNidEventDecoder::Test2(std::string eventFile, std::string wiringFile) {
    if (_wirInfo == NULL) {
        _wirInfo = new WiringInfoEditorBase();
    }
    if (!_wirInfo->Read(wiringFile)) {
        std::cout << " Failed to read xml file = " << wiringFile << std::endl;
        return false;
    }
    std::cout << " Read XML file = " << wiringFile << std::endl;
    _wirInfo->SetInfoAsReader();
    return _TestRecords(eventFile);
}
