// To go into the section "T0 queries and slicing, event-data bases, gnuplot
// plots" of python/KoltaYXA.i once the core module binds GslHistogram.
%{
#include "facility/EventDataToHistogramBase.hh"
#include "facility/OnLineGnuPlot.hh"
%}

// The pixel table of a converter, and any list of histograms a script builds
// for the online plots; the histograms stay owned by their makers.
%template(GslHistogramPtrVector) std::vector<GslHistogram*>;

// Abstract: a concrete converter of a later module is used through it.
%ignore EventDataToHistogramBase::SetTofBin(UInt4, Double*, UInt4);
%ignore EventDataToHistogramBase::Increment(UInt4, UChar*, UInt4);
%ignore EventDataToHistogramBase::Decode_EventData;
%ignore EventDataToHistogramBase::Decode_T0Data;
%ignore EventDataToHistogramBase::Decode_TimeStampData;
%newobject EventDataToHistogramBase::PutElementContainerMatrixP;
KOLTA_LENT(EventDataToHistogramBase::PutGslHistogram)
KOLTA_LENT(EventDataToHistogramBase::PutGslHistogramVec)
// Raw records pass as Python bytes, 8 bytes each.
%extend EventDataToHistogramBase {
  void Increment(UInt4 DaqChannel, PyObject* data) {
    char* bytes = NULL;
    Py_ssize_t len = 0;
    if (!PyBytes_Check(data) || PyBytes_AsStringAndSize(data, &bytes, &len) < 0) return;
    $self->Increment(DaqChannel, reinterpret_cast<UChar*>(bytes), static_cast<UInt4>(len / 8));
  }
}
%include "facility/EventDataToHistogramBase.hh"

%ignore OnLineGnuPlot::mplot;
%ignore OnLineGnuPlot::splot;
// The rows keep the histograms of the table alive on the Python side.
%pythonappend OnLineGnuPlot::SetDataObj %{
    self.__dict__.setdefault("_kolta_tables", []).append(args[0])
%}
%include "facility/OnLineGnuPlot.hh"
