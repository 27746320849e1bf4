/*
 * Fills the decoder's wiring and detector tables from script calls, counts the event files of one
 * module after another into pixel histograms and copies those into a matrix. Setters that change
 * the tables take the decoder from _Decoder(), which repairs it and lays it out when needed; the
 * others only store values until SetHistParams uses them. SetHistParams allocates the histograms
 * that ReadEventData and SetElementContainerMatrix insist on. _LayOut drops the histograms and the
 * file lists, so after a new layout SetHistParams and the reading must be done again.
 */
#include "reduction/conversion/VelkarisEventDataConverterSimpleNodrik.hh"

#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Detector ids, the parameter loops and the matrix fill all step by this number, so they agree on
// which tube belongs to which module.
const UInt4 kTubesPerModule = 8;
// Detector ids 8m + s stay within the wiring editor's bound.
const UInt4 kMaxModules = (WIRINGINFO_MAX_ID + 1) / kTubesPerModule;

bool IsFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares device and inode, so two spellings of a path or a link to the file count as the same
// file. When either path cannot be looked up, only the texts are compared.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "/data/a.edb" gives "/data", "/a.edb" gives "/" and a bare "a.edb" gives ".", so the result can
// always be used as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder yields the bare name, and a folder that ends in a slash gets no second one.
std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder[folder.size() - 1] == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

VelkarisEventDataConverterSimpleNodrik::VelkarisEventDataConverterSimpleNodrik()
    : Base(),
      _decoder(NULL),
      _NumOfModules(1),
      _A(1000.0),
      _B(1.0),
      _C(0.0),
      _LLD(0.0),
      _HLD(4096.0),
      _NumOfPixel(100),
      _DeltaX(10.0),
      _OffsetX(0.0),
      _L1(0.0),
      _MessageTag("VelkarisEventDataConverterSimpleNodrik::"),
      stools(new StringTools()),
      _isSetPositions(false) {
    // Done in the body because the layout needs the module number and stools, which the
    // initialisers above have set by then.
    SetNumOfPixel(100);
}

VelkarisEventDataConverterSimpleNodrik::~VelkarisEventDataConverterSimpleNodrik() {
    // Only indexes made for several files are listed here; the index of a single file stays on
    // disk for later use.
    for (UInt4 i = 0; i < _MadeT0Files.Size(); ++i) unlink(_MadeT0Files.Put(i).c_str());
    delete stools;
}

// The module and pixel numbers are fields of this class and survive the template's call, so the
// new decoder gets the layout of the old one.
void VelkarisEventDataConverterSimpleNodrik::Initialize() {
    Base::Initialize();
    _Decoder();
}

VelkarisNodrikEventDecoderBase* VelkarisEventDataConverterSimpleNodrik::_Decoder() {
    // A failed SetEventParams leaves the decoder without tables: start afresh.
    if (_EventDecoder->_wirInfo == NULL || _EventDecoder->_detInfo == NULL) {
        VelkarisWarning(_MessageTag + "the wiring tables are gone (a failed SetEventParams): the layout is made anew");
        Base::Initialize();
    }
    _decoder = _EventDecoder;
    // The template's Initialize() makes a decoder that is not in simple mode
    // yet and has no layout.
    if (!_decoder->PutSimpleMode()) {
        // The flag is what keeps this branch to one pass per decoder: later calls find simple mode
        // on and leave the tables as the script has filled them.
        _decoder->SetSimpleMode(true);
        _CountsWithoutRun = true;
        _LayOut(_NumOfPixel);
    }
    return _decoder;
}

void VelkarisEventDataConverterSimpleNodrik::SetNumOfPixel(UInt4 n) {
    _Decoder();
    _LayOut(n);
}

// _Decoder() calls this while setting a decoder up, so it takes _EventDecoder directly instead of
// calling back.
void VelkarisEventDataConverterSimpleNodrik::_LayOut(UInt4 n) {
    WiringInfoEditorNodrik* w = _EventDecoder->_wirInfo;
    w->Clear(0);
    w->ClearReader(0);
    _NumOfPixel = n;
    // Histograms and files of the old layout no longer fit it.
    Clear(2);
    _DataFiles.Clear();
    _T0DataFiles.Clear();
    // The files must go before the map is cleared, since the map holds the only record of their
    // names.
    for (UInt4 i = 0; i < _MadeT0Files.Size(); ++i) unlink(_MadeT0Files.Put(i).c_str());
    _MadeT0Files.Clear();
    for (UInt4 m = 0; m < _NumOfModules; ++m) {
        for (UInt4 s = 0; s < kTubesPerModule; ++s) {
            // With n = 100, slot 3 of module 2 is detector 19 with head pixel 1900, so it covers
            // pixels 1900 to 1999.
            const UInt4 d = kTubesPerModule * m + s;
            // The editor refuses ids beyond its bound; the clamp keeps the cast defined.
            const UInt8 head = static_cast<UInt8>(d) * n;
            w->SetPixelInfo(0, m, d, static_cast<Int4>(std::min<UInt8>(head, INT_MAX)), n,
                            VELKARIS_KEY_HEAD_DETTYPE_PSD, 1);
        }
    }
}

void VelkarisEventDataConverterSimpleNodrik::SetNumOfMod(UInt4 n) {
    // Every call that walks the tubes walks 8 per module; beyond the wiring
    // editor's detector ids there would be nothing to lay out.
    if (n > kMaxModules) {
        VelkarisError(_MessageTag + "SetNumOfMod >> the number of modules must not exceed " +
                      stools->UInt4ToString(kMaxModules) + " (" + stools->UInt4ToString(n) + ")");
        return;
    }
    // The wiring table keeps its old modules until the next layout, but the tube loops of the
    // other methods use the new number at once.
    _NumOfModules = n;
}

// Only stored: SetHistParams passes it on, and only when the tube positions are set, so it has to
// be given before that call.
void VelkarisEventDataConverterSimpleNodrik::SetL1(Double L1) { _L1 = L1; }

// Only ever raises the number: with one module set, 24 parameter entries make it three, while 8
// entries or fewer change nothing.
void VelkarisEventDataConverterSimpleNodrik::_FollowPsdParams() {
    const size_t entries = _Decoder()->_wirInfo->PsdParams.size();
    if (entries > static_cast<size_t>(kTubesPerModule) * _NumOfModules)
        _NumOfModules = static_cast<UInt4>(entries / kTubesPerModule);
}

bool VelkarisEventDataConverterSimpleNodrik::SetPsdParam(UInt4 detId, Double A, Double B, Double C) {
    WiringInfoEditorNodrik* w = _Decoder()->_wirInfo;
    // A tube met here first gets the window given last (0-4096 before any),
    // not the empty window of a new record, which would drop every event.
    const bool isNew = detId >= w->PsdParams.size() || w->PsdParams[detId] == NULL;
    bool ok = w->SetPsdParams(detId, WiringInfoEditorNodrik::PSD_A, A) &&
              w->SetPsdParams(detId, WiringInfoEditorNodrik::PSD_B, B) &&
              w->SetPsdParams(detId, WiringInfoEditorNodrik::PSD_C, C);
    // isNew was taken before the writes above, which create the record. A tube that already had
    // one keeps its own window.
    if (ok && isNew) {
        ok = w->SetPsdParams(detId, WiringInfoEditorNodrik::PSD_LLD, _LLD) &&
             w->SetPsdParams(detId, WiringInfoEditorNodrik::PSD_HLD, _HLD);
    }
    _FollowPsdParams();
    return ok;
}

// Keeps the values as well, so that SetPsdPH can give them to a tube it meets first. The overload
// for one tube does not touch these stored values.
void VelkarisEventDataConverterSimpleNodrik::SetPsdParam(Double A, Double B, Double C) {
    _A = A;
    _B = B;
    _C = C;
    const UInt4 tubes = kTubesPerModule * _NumOfModules;
    for (UInt4 i = 0; i < tubes; ++i) SetPsdParam(i, A, B, C);
}

// Stores the window before the loop for tubes that SetPsdParam meets later, so the two setters may
// be called in either order.
void VelkarisEventDataConverterSimpleNodrik::SetPsdPH(Double LLD, Double HLD) {
    _LLD = LLD;
    _HLD = HLD;
    WiringInfoEditorNodrik* w = _Decoder()->_wirInfo;
    const UInt4 tubes = kTubesPerModule * _NumOfModules;
    for (UInt4 i = 0; i < tubes; ++i) {
        // Likewise a tube met here first gets the PSD parameters given last.
        const bool isNew = i >= w->PsdParams.size() || w->PsdParams[i] == NULL;
        if (isNew) {
            w->SetPsdParams(i, WiringInfoEditorNodrik::PSD_A, _A);
            w->SetPsdParams(i, WiringInfoEditorNodrik::PSD_B, _B);
            w->SetPsdParams(i, WiringInfoEditorNodrik::PSD_C, _C);
        }
        w->SetPsdParams(i, WiringInfoEditorNodrik::PSD_LLD, LLD);
        w->SetPsdParams(i, WiringInfoEditorNodrik::PSD_HLD, HLD);
    }
    _FollowPsdParams();
}

// Takes effect in SetHistParams, where the position bins are made; a later change needs another
// SetHistParams.
void VelkarisEventDataConverterSimpleNodrik::SetPsdInfo(Double deltaX, Double offsetX) {
    _DeltaX = deltaX;
    _OffsetX = offsetX;
}

// Does not switch position mode on by itself; SetHistParams does so once it finds enough detectors
// with positions.
bool VelkarisEventDataConverterSimpleNodrik::SetPsdPosition(UInt4 detId, std::vector<Double> params) {
    return _Decoder()->_detInfo->SetPositionInfo(detId, 1, params);
}

bool VelkarisEventDataConverterSimpleNodrik::SetHistParams(std::string params) {
    WiringInfoEditorNodrik* w = _Decoder()->_wirInfo;
    DetectorInfoEditorNodrik* d = _decoder->_detInfo;
    const UInt4 tubes = kTubesPerModule * _NumOfModules;
    // Two modules, for example, need 16 detectors with a position before this holds.
    if (d->PutPositionInfoDetIdList().size() >= tubes) _isSetPositions = true;

    // One assignment of pattern 0 to every pixel, whatever earlier calls left.
    w->DeleteAllTofBinInfo();
    w->SetTofBinInfo(0, 0.0, -1);
    w->SetInfoAsReader();

    if (_isSetPositions) {
        d->SetInfoAsReader();
        // The positions are calculated before the vector is handed on, and both happen before the
        // conversion parameters are set, because types other than TOF depend on them.
        _decoder->CalcPixelPosition();
        _decoder->_wirDict->SetPixelPosition(_decoder->_pixelPositionVect);
        _decoder->_wirDict->SetL1(_L1);
        // The run keys take L1 from the detector information.
        if (_L1 > 0.0) d->SetInstInfoL1(_L1);
    } else {
        const std::vector<std::string> items = stools->SplitString(params, ",", true);
        if (items.empty()) {
            VelkarisError(_MessageTag + "SetHistParams >> Given params are invalid.");
            return false;
        }
        std::string key = items[0];
        // The cast to unsigned char matters because toupper is undefined for negative char values.
        // Only this copy is changed; params goes on as it was given.
        for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i])));
        if (key != "TOF") {
            VelkarisError(_MessageTag +
                          "SetHistParams >> You must set PsdPosition(s) at first for your histogram creation params (" +
                          params + ")");
            return false;
        }
    }
    // A refused text ends the call before position bins are made or histograms allocated.
    if (!w->SetConversionParameter(params, 0)) return false;

    w->MakePsdInfo(_NumOfPixel, _DeltaX, _OffsetX);
    // The earlier call came before the conversion parameters and position bins were set, so it is
    // repeated before the pixel count and event size are read.
    w->SetInfoAsReader();
    // The template numbers its histograms by this pixel count, so it must be up to date before
    // SetHistAllocation.
    _NumOfInnerPixels = _decoder->PutNumOfInnerPixels();
    _EventSize = _decoder->_EventSize;
    SetHistAllocation(0);
    return true;
}

// Expects eventFile to be the last entry of files and to end in ".edb", as ReadEventData has
// checked; cutting four characters then turns "a.edb" into "a.t0b".
std::string VelkarisEventDataConverterSimpleNodrik::_T0IndexOf(const std::vector<std::string>& files,
                                                               const std::string& eventFile) {
    const std::string t0Path = eventFile.substr(0, eventFile.size() - 4) + ".t0b";
    const std::string dir = FolderOf(eventFile), name = NameOf(t0Path);
    const std::string priv = VelkarisPrivateTempFolder();
    // The index of a single file: beside it or in the user's own temporary
    // folder, never in a folder everybody may write to.
    if (files.size() == 1) {
        if (!VelkarisIsSharedFolder(dir) && IsFile(t0Path)) return t0Path;
        if (!priv.empty() && IsFile(Join(priv, name))) return Join(priv, name);
    }
    T0TreatToolsBase* tools = _CaseDecoder->PutT0TreatTools();
    // Reads all the files together, so that the index saved below describes them as one stream.
    if (tools->readOrgEvent(files) != 0) {
        VelkarisError(_MessageTag + "ReadEventData >> Fails to read edb file. (" + eventFile + ")");
        return "";
    }
    if (files.size() == 1) {
        if (VelkarisSaveT0IndexExclusive(tools, dir, name, false) >= 0) return Join(dir, name);
        if (!priv.empty() && VelkarisSaveT0IndexExclusive(tools, priv, name, true) >= 0) return Join(priv, name);
    } else {
        // The index of several files under a name no single file's index
        // has, so that no later look-up takes it for the last file alone.
        const std::string folder = priv.empty() ? dir : priv;
        // For "a.edb" as the second file and process 4321, the first name tried is
        // "a+2.4321.0.t0b".
        const std::string stem = name.substr(0, name.size() - 4) + "+" + stools->UInt4ToString(files.size()) + "." +
                                 stools->UInt4ToString(static_cast<UInt4>(getpid()));
        for (UInt4 k = 0; k < 1000; ++k) {
            const std::string made = stem + "." + stools->UInt4ToString(k) + ".t0b";
            // A negative result gives up, 0 takes the name, and a positive one moves on to the
            // next k.
            const Int4 r = VelkarisSaveT0IndexExclusive(tools, folder, made, true);
            if (r < 0) break;
            if (r == 0) return Join(folder, made);
        }
    }
    VelkarisError(_MessageTag + "ReadEventData >> Fails to make t0b file. (" + t0Path + ")");
    return "";
}

// Walks the module's tubes in the wiring table and zeroes each of their pixels in every case;
// other modules keep their counts.
void VelkarisEventDataConverterSimpleNodrik::_ResetModule(UInt4 moduleNo) {
    WiringInfoEditorNodrik* w = _Decoder()->_wirInfo;
    if (_gslHist == NULL || w == NULL || w->PixelInfoStore == NULL || w->PixelInfoStore->empty()) return;
    const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*w->PixelInfoStore)[0];
    if (daq == NULL || moduleNo >= daq->size() || (*daq)[moduleNo] == NULL) return;
    const std::vector<std::vector<Int4>*>& tubes = *(*daq)[moduleNo];
    for (size_t s = 0; s < tubes.size(); ++s) {
        const std::vector<Int4>* e = tubes[s];
        // Passes over slots that hold no usable tube: (*e)[2] serves as the head pixel and (*e)[3]
        // as the number of pixels below.
        if (e == NULL || e->size() < 4 || (*e)[1] < 0 || (*e)[2] < 0 || (*e)[3] <= 0) continue;
        for (Int4 k = 0; k < (*e)[3]; ++k) {
            const Int4 inner = w->ConvertPixelIdToInnerId(static_cast<UInt4>((*e)[2] + k));
            if (inner < 0) continue;
            for (UInt4 c = 0; c < _NumOfCases; ++c) {
                // Cases count from 0 here: with 800 inner pixels, inner pixel 7 of the second case
                // is histogram 807. The 64-bit type keeps the product from wrapping.
                const UInt8 id = static_cast<UInt8>(inner) + static_cast<UInt8>(c) * _NumOfInnerPixels;
                if (id < _gslHist->size() && (*_gslHist)[id] != NULL) (*_gslHist)[id]->Reset();
            }
        }
    }
}

// Checks name, file, histograms and layout before it changes any record, so a call refused there
// leaves the earlier counts as they were.
bool VelkarisEventDataConverterSimpleNodrik::ReadEventData(UInt4 moduleNo, std::string eventFile) {
    const std::string key = VelkarisModuleKey(0, moduleNo);
    if (eventFile.size() < 4 || eventFile.compare(eventFile.size() - 4, 4, ".edb") != 0) {
        VelkarisError(_MessageTag + "ReadEventData >> given file name has no extention edb. (" + eventFile + ")");
        return false;
    }
    if (!std::ifstream(eventFile.c_str(), std::ios::binary)) {
        VelkarisError(_MessageTag + "ReadEventData >> File not found. (" + eventFile + ")");
        return false;
    }
    const WiringInfoEditorNodrik* w = _Decoder()->_wirInfo;
    if (_gslHist == NULL) {
        VelkarisError(_MessageTag + "ReadEventData >> SetHistParams must be done at first.");
        return false;
    }
    // A module outside the layout has no tubes to decode into.
    const std::vector<std::vector<std::vector<Int4>*>*>* daq =
        (w->PixelInfoStore == NULL || w->PixelInfoStore->empty()) ? NULL : (*w->PixelInfoStore)[0];
    if (daq == NULL || moduleNo >= daq->size() || (*daq)[moduleNo] == NULL) {
        VelkarisError(_MessageTag + "ReadEventData >> module " + stools->UInt4ToString(moduleNo) +
                      " is not in the layout of " + stools->UInt4ToString(_NumOfModules) + " modules");
        return false;
    }

    // A local copy: the stored list changes only after the index for the longer list exists.
    std::vector<std::string> files;
    if (_DataFiles._Check(key) >= 0) files = _DataFiles.Find(key);
    for (size_t i = 0; i < files.size(); ++i) {
        if (SameFile(files[i], eventFile)) {
            VelkarisWarning(_MessageTag + "ReadEventData >> " + eventFile + " is counted already");
            // Giving a file twice is a success that counts nothing, so a script may repeat the
            // call.
            return true;
        }
    }
    const bool more = !files.empty();
    files.push_back(eventFile);
    const std::string t0 = _T0IndexOf(files, eventFile);
    if (t0.empty()) return false;

    // Both maps are set before the template's reading, which is given only the DAQ and module
    // numbers.
    _DataFiles[key] = files;
    _T0DataFiles[key] = std::vector<std::string>(1, t0);
    // The old index is removed only if its name differs, otherwise the one just made would be
    // lost.
    if (_MadeT0Files._Check(key) >= 0 && _MadeT0Files.Find(key) != t0) unlink(_MadeT0Files.Find(key).c_str());
    if (files.size() > 1) _MadeT0Files[key] = t0;
    // The module's files are read again as one stream: the counts of the
    // files read before start from zero, so each event counts once.
    if (more) _ResetModule(moduleNo);
    Base::ReadEventData(0, moduleNo);
    if (!_Status) {
        VelkarisError(_MessageTag + "ReadEventData >> the events of module " + stools->UInt4ToString(moduleNo) +
                      " could not be read (" + eventFile + ")");
        return false;
    }
    return true;
}

bool VelkarisEventDataConverterSimpleNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm) {
    if (ecm == NULL) return false;
    _Decoder();
    if (_gslHist == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> SetHistParams must be done at first.");
        return false;
    }
    // Run keys first: the background list needs the kicker counts and the
    // merged rates before any pixel is filled.
    if (!AddRunInfoToHeader(ecm->PutHeaderPointer(), 1)) return false;
    // Paired with _DropXaxisCache after the loop; a return added in between would leave the cache
    // active.
    _MakeXaxisCache();
    const UInt4 tubes = kTubesPerModule * _NumOfModules;
    for (UInt4 d = 0; d < tubes; ++d) {
        ElementContainerArray* eca = new ElementContainerArray();
        HeaderBase* ah = eca->PutHeaderPointer();
        ah->Add(VELKARIS_KEY_HEAD_MASKED, 0);
        ah->Add(VELKARIS_KEY_HEAD_DETID, static_cast<Int4>(d));
        for (UInt4 j = 0; j < _NumOfPixel; ++j) {
            // Must match the numbering of _LayOut: with 100 pixels per tube, pixel 5 of detector
            // 19 is 1905.
            const UInt4 p = d * _NumOfPixel + j;
            ElementContainer* ec = new ElementContainer();
            HeaderBase* h = ec->PutHeaderPointer();
            h->Add(VELKARIS_KEY_HEAD_DETID, static_cast<Int4>(d));
            h->Add(VELKARIS_KEY_HEAD_MASKED, 0);
            h->Add(VELKARIS_KEY_HEAD_PIXELID, static_cast<Int4>(p));
            if (_isSetPositions) {
                h->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, _decoder->PutPixelPosition(p));
                // A pixel beyond the end of the solid-angle vector gets 0.0.
                const Double omega = p < _decoder->_pixelSolidAngleVect.size() ? _decoder->_pixelSolidAngleVect[p] : 0.0;
                h->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE, omega);
            }
            SetElementContainer(p, ec, 1);
            eca->AddPointer(ec);
        }
        ecm->AddPointer(eca);
    }
    _DropXaxisCache();
    ecm->PutHeaderPointer()->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));
    // The angles are derived from pixel positions, so this is left out when the tubes have none.
    if (_isSetPositions) VelkarisReductionCommon(ecm).CalcPhi(0.0, 0.0, 0.0);
    return true;
}

// Runs the calls in the required order and stops at the first failure of SetHistParams or
// ReadEventData. SetNumOfPixel comes first because a new layout drops the PSD parameters.
void VelkarisEventDataConverterSimpleNodrik::Test(ElementContainerMatrix* ecm, UInt4 moduleNo, std::string eventFile) {
    SetNumOfPixel(100);
    VelkarisMessage(_MessageTag + "Test >> SetPsdParam ");
    const UInt4 tubes = kTubesPerModule * _NumOfModules;
    for (UInt4 i = 0; i < tubes; ++i) SetPsdParam(i, 100.0, 1.0, 0.0);
    VelkarisMessage(_MessageTag + "Test >> SetPsdParam fin.");
    VelkarisMessage(_MessageTag + "Test >> SetPsdPH ");
    SetPsdPH(0.0, 4094.0);
    VelkarisMessage(_MessageTag + "Test >> SetPsdPH fin. ");
    // A TOF axis is chosen because it needs no tube positions.
    if (!SetHistParams("tof,0,40000,100")) return;
    VelkarisMessage(_MessageTag + "Test >> SetHistParam fin. ");
    if (!ReadEventData(moduleNo, eventFile)) return;
    VelkarisMessage(_MessageTag + "Test >> ReadEventData fin. ");
    SetElementContainerMatrix(ecm);
    VelkarisMessage(_MessageTag + "Test >> SetElementContainerMatrix fin. ");
}
