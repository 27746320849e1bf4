// The readout converter layer of WLSF32 scintillator detectors: the readout
// template with its own per-record counting step, whose only difference is
// the message tag of a histogram index past the histograms.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERREADOUTWLSF32TEMPLATE_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERREADOUTWLSF32TEMPLATE_HH

#include "reduction/readout/VelkarisEventDataConverterReadoutTemplate.hh"

#include <cmath>
#include <iostream>
#include <string>

// Adds counts one record at a time, straight from the raw bytes into the histograms.
// _SetElementContainerMatrix stays pure here, so only a derived converter that builds the matrix
// can be instantiated.
template <class Decoder, class CasesDecoder>
class VelkarisEventDataConverterReadoutWLSF32Template
    : public VelkarisEventDataConverterReadoutTemplate<Decoder, CasesDecoder> {
public:
    VelkarisEventDataConverterReadoutWLSF32Template()
        : _MessageTagWLSF32Template("VelkarisEventDataConveterReadoutWLSF32Template::") {}
    virtual ~VelkarisEventDataConverterReadoutWLSF32Template() {}

    void Increment(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum,
                   std::vector<Double>* Offset, std::vector<UInt4>* Case) override;
    Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1) override = 0;

    std::string _MessageTagWLSF32Template;

protected:
    bool _CountsInBatches() const override { return false; }
};

template <class Decoder, class CasesDecoder>
void VelkarisEventDataConverterReadoutWLSF32Template<Decoder, CasesDecoder>::Increment(
    UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum, std::vector<Double>* Offset,
    std::vector<UInt4>* Case) {
    Decoder* dec = this->_EventDecoder;
    // The Decoder:: qualifier binds these calls to the template argument at compile time, so an
    // override in a class derived from Decoder is not reached. The clearing comes before the first
    // record is decoded.
    dec->Decoder::ClearPrevT0Event(ThNum);
    // A missing histogram table counts as zero slots, so the range test below rejects each event
    // before the table is read.
    const size_t numSlots = (this->_gslHist != NULL) ? this->_gslHist->size() : 0;
    const UInt4 es = this->_EventSize;
    for (UInt4 i = 0; i < size; ++i) {
        UInt4 pixelId = 0;
        Double tof = 0.0;
        // The cast keeps the byte offset from wrapping: with 4-byte records, record 1073741824
        // would otherwise land on offset 0. Each record is decoded, neutron or not, before its
        // kind is tested.
        const UInt4 r = dec->Decoder::DecodeEventData(daqId, moduleNo, data + static_cast<size_t>(i) * es, &pixelId,
                                                      &tof, Offset, ThNum);
        if (!dec->Decoder::IsNeutronEvent(r)) continue;
        const UInt4 caseId = Case == NULL ? 1 : this->_CaseDecoder->GetCaseFromTof(pixelId, &tof, Case);
        // Case 0 must leave here, because caseId - 1 below is unsigned and would wrap. The TOF is
        // tested after the case lookup, which receives its address.
        if (caseId == 0 || !std::isfinite(tof)) continue;
        const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
        // Slots run case by case: with 16 inner pixels, case 2 and inner pixel 5 give 16 * 1 + 5 =
        // 21. Inner pixel 17 of case 1 would fall on a slot of case 2, hence the separate test of
        // innerId.
        const UInt8 histId = static_cast<UInt8>(this->_NumOfInnerPixels) * (caseId - 1) + innerId;
        if (innerId >= this->_NumOfInnerPixels || histId >= numSlots) {
            std::cout << (_MessageTagWLSF32Template + " Increment : histId is too large; histId(size)=" +
                          std::to_string(histId) + "(" + std::to_string(numSlots) + ")\n")
                      << std::flush;
            continue;
        }
        GslHistogram* h = (*this->_gslHist)[histId];
        if (h == NULL) continue;  // the pixel has no bins
        h->Increment(tof, ThNum, dec->Decoder::CalcIncrementVal(&tof, &pixelId));
    }
}

#endif
