/*
 * Computes the efficiency of a gas detector tube from two XML documents, one describing detectors
 * and one holding atomic cross sections. The documents are loaded first, then SetDetName fills
 * wallInfo and detectorInfo with radii, atom shares and number densities; only after that does
 * GetEfficiency have what it needs. It scales the cross sections to the neutron energy through the
 * base class, which calls back SetSigmaDataNIST, and integrates absorption across the tube. Status
 * is a shared flag that loads and atom lookups overwrite, so it reflects the latest of them. The
 * formula methods at the end need the cross-section document alone.
 */
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

// Both documents live in one parser, and these keys tell them apart in each load, clear and query.
const std::string YxaScatAbsoBodyManager::KEY_NISTDATA = "xml_key_nistdata";
const std::string YxaScatAbsoBodyManager::KEY_DETDATA = "xml_key_detdata";

namespace {

const char* const kDetectorPath = "detectorInfo/detectorStructure/detector";

// A cross-section text: "--" means no value.
Double XsValue(const std::string& text) {
    // Checked before atof, although that would also give 0 for plain dashes: the mark may follow
    // other characters.
    if (text.find("--") != std::string::npos) return 0.0;
    // atof stops at the first character that is not part of a number, so a text like 1.54(10)
    // gives 1.54.
    return std::atof(text.c_str());
}

// Output beyond 127 characters is cut by snprintf, so a huge value under %f cannot overrun the
// buffer.
std::string Format(const char* fmt, Double v) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

bool Opens(const std::string& path) {
    std::ifstream f(path.c_str());
    return f.good();
}

// Six-point Gauss-Legendre nodes and weights, pairs in this order.
const Double kNodes[3] = {0.9324695142, 0.6612093865, 0.2386191861};
// Each node serves both +node and -node. The three weights add up to 1, so with both signs they
// make 2, the length of [-1, 1]; that is why the sum is later scaled by h / 2.
const Double kWeights[3] = {0.1713244924, 0.360761573, 0.4679139346};
// Refinements beyond this (4 * 2^20 sub-intervals) mean the integral never
// settles: the tube description is unusable.
const int kMaxRefinements = 20;

}  // namespace

// _parser must be NULL before Initialize runs, because it deletes the parser it finds.
YxaScatAbsoBodyManager::YxaScatAbsoBodyManager() : TulvScatAbsoBodyManagerYXA(), _parser(NULL) { Initialize(); }

YxaScatAbsoBodyManager::YxaScatAbsoBodyManager(std::string _detectInfoPath, std::string _nistDataPath)
    : TulvScatAbsoBodyManagerYXA(), _parser(NULL) {
    Initialize();
    if (!SetXmlInfoFile(_detectInfoPath, _nistDataPath)) {
        _Say("Not found xml path = " + _detectInfoPath + " or " + _nistDataPath);
        // A constructor has no return value, so Status is how a caller learns that a file did not
        // load.
        Status = false;
    }
}

YxaScatAbsoBodyManager::~YxaScatAbsoBodyManager() { delete _parser; }

void YxaScatAbsoBodyManager::_Say(const std::string& text) { std::cout << _MessageTag << text << std::endl; }

// Rebuilds the parser and clears both records and the cached atom rows, then tries the default
// atomic data. The result says whether that data was found; a caller that loads its own files next
// need not care.
bool YxaScatAbsoBodyManager::Initialize() {
    _MessageTag = "YxaScatAbsoBodyManager::";
    delete _parser;
    _parser = new BoostXmlParser();
    _parser->SetQuiet(true);
    _detectorStructureInfo.clear();
    // Must be false before _SetDefaultNistData is called. Otherwise that method would return early
    // and the new parser would stay empty.
    _isDefaultNistData = false;
    wallInfo.initialize();
    detectorInfo.initialize();
    _Xtable_name.clear();
    _Xtable_velocity.clear();
    _Xtable_cohCS.clear();
    _Xtable_incCS.clear();
    _Xtable_scaCS.clear();
    _Xtable_absCS.clear();
    _XML_NAME_NISTDATA = "NistXsectData.xml";
    isDebug = false;
    // Absolute and relative limits at which CalcEfficiencyDetector accepts its integral.
    epsilon = 1.0e-5;
    epsilonRatio = 1.0e-4;
    _integrandCalls = 0;
    Status = _SetDefaultNistData();
    return Status;
}

bool YxaScatAbsoBodyManager::_SetDefaultNistData() {
    // The flag means the parser already holds the default document, so it is not read again.
    if (_isDefaultNistData) return true;
    const char* kolta = std::getenv("KOLTA_PATH");
    if (kolta == NULL) return false;
    // Two places are tried, the share directory below KOLTA_PATH and the one three levels above
    // it. Without the variable the method fails without a message.
    std::string path = std::string(kolta) + "/share/Kolta/YXA/database/" + _XML_NAME_NISTDATA;
    if (!Opens(path)) {
        _Say("_SetDefaultNistData >> Not found Nist data : " + path);
        path = std::string(kolta) + "/../../../share/Kolta/YXA/database/" + _XML_NAME_NISTDATA;
        if (!Opens(path)) {
            std::cerr << _MessageTag << "_SetDefaultNistData >> Not found NIST data : " << path << std::endl;
            return false;
        }
    }
    // The default itself failing to load must not fall back to the default.
    _parser->Clear(KEY_NISTDATA, true);
    _isDefaultNistData = false;
    if (!_parser->Load(KEY_NISTDATA, path)) {
        _Say("SetNistXmlFile >> Not found NIST data =" + path);
        Status = false;
        return false;
    }
    Status = true;
    // Set only after a successful load; SetNistXmlFile clears it again when another file takes
    // over.
    _isDefaultNistData = true;
    _Say("_SetDefaultNisData >> succeeded to set NIST atomic data.(" + path + ")");
    return true;
}

bool YxaScatAbsoBodyManager::SetNistXmlFile(std::string _nistDataPath) {
    _parser->Clear(KEY_NISTDATA, true);
    // The document was just cleared, so the flag has to go too. If it stayed true, the fallback
    // below would report success with nothing loaded.
    _isDefaultNistData = false;
    if (_parser->Load(KEY_NISTDATA, _nistDataPath)) {
        Status = true;
        return Status;
    }
    _Say("SetNistXmlFile >> Not found NIST data =" + _nistDataPath);
    // A file that cannot be loaded is replaced by the default data, and the call then returns
    // true; only the messages show which data is in use.
    if (_SetDefaultNistData()) {
        _Say("SetNistXmlFile >> Use Default NIST data");
        Status = true;
    } else {
        Status = false;
    }
    return Status;
}

bool YxaScatAbsoBodyManager::SetDetectorInfoFile(std::string detectorInfoPath) {
    _parser->Clear(KEY_DETDATA, true);
    Status = _parser->Load(KEY_DETDATA, detectorInfoPath);
    if (!Status) _Say("SetXmlInfoFile >> not found detectorInfo=" + detectorInfoPath);
    return Status;
}

// Loads the detector file first and stops if that fails. An empty cross-section name is no error:
// it selects the default data.
bool YxaScatAbsoBodyManager::SetXmlInfoFile(std::string detectorInfoPath, std::string _nistDataPath) {
    Status = false;
    if (detectorInfoPath.empty()) {
        _Say("SetXmlInfoFile >> not found detectorInfo=" + detectorInfoPath);
        return false;
    }
    if (!SetDetectorInfoFile(detectorInfoPath)) return false;
    if (!_nistDataPath.empty()) {
        Status = SetNistXmlFile(_nistDataPath);
    } else {
        Status = _SetDefaultNistData();
    }
    return Status;
}

bool YxaScatAbsoBodyManager::SetDetName(std::string det_name) {
    if (!_parser->hasKey(KEY_DETDATA)) {
        _Say("SetDetName >> Not set DetectorInfo file");
        return false;
    }
    // A second detector replaces the first rather than mixing its atoms in.
    wallInfo.initialize();
    detectorInfo.initialize();
    // SetInfoData appends atoms to the records and returns nothing, so they are reset before the
    // call and Status tells the outcome.
    SetInfoData(det_name, &wallInfo, &detectorInfo);
    if (!Status) return false;
    if (isDebug) {
        std::cout << "## wallInfo.weightPerVolume=" << wallInfo.weightPerVolume << std::endl;
        std::cout << "##wallInfo.effectiveAtomicWeight=" << wallInfo.effectiveAtomicWeight << std::endl;
        std::cout << "##detectorInfo.gasPressure=" << detectorInfo.gasPressure << std::endl;
        std::cout << "##detectorInfo.temperature=" << detectorInfo.temperature << std::endl;
    }
    // Mass density in kg/m^3 becomes atoms per m^3: 7900 with an effective weight of 55.85 gives
    // 7.9e6 / 55.85 * 6.022e23, about 8.52e28. Multiplied by a cross section in m^2 this is an
    // attenuation per metre.
    wallInfo.totalDensity = wallInfo.weightPerVolume * YXA_KG2G / wallInfo.effectiveAtomicWeight * YXA_NA;
    // A given mass density takes precedence. Otherwise the ideal gas law n = P / (kB T) is used,
    // with pressure in atmospheres and temperature in kelvin: 10 atm at 300 K gives about 2.45e26
    // per m^3.
    if (detectorInfo.weightPerVolume > 0.0) {
        detectorInfo.totalDensity =
            detectorInfo.weightPerVolume * YXA_KG2G / detectorInfo.effectiveAtomicWeight * YXA_NA;
    } else {
        detectorInfo.totalDensity = detectorInfo.gasPressure * YXA_ATM2PA / YXA_kB / detectorInfo.temperature;
    }
    return true;
}

// Reads the wall and the body of one detector in the same way, then normalises the atom shares in
// a second pass. The exits on an error leave the records partly filled, so a caller must check
// Status before using them.
void YxaScatAbsoBodyManager::SetInfoData(std::string det_name, ScatAbsoInfo* wInfo, ScatAbsoInfo* bInfo) {
    if (!_parser->hasKey(KEY_DETDATA)) {
        _Say("SetInfoData >> SetNistXsecData was not executed correctly.");
        Status = false;
        return;
    }
    std::string detPath = kDetectorPath;
    // An empty name leaves the path without a name filter.
    if (!det_name.empty()) detPath += ",name=" + det_name;
    if (!_parser->hasPath(KEY_DETDATA, detPath)) {
        _Say("SetInfoData >> Not found det_name=" + det_name + " in detectorStructure/detector info xml");
        Status = false;
        return;
    }
    _detectorStructureInfo = _parser->OutToString(KEY_DETDATA, detPath, true);

    const char* partNames[2] = {"wall", "body"};
    ScatAbsoInfo* records[2] = {wInfo, bInfo};
    Double weightSums[2] = {0.0, 0.0};
    for (int p = 0; p < 2; ++p) {
        ScatAbsoInfo* info = records[p];
        // A caller may pass NULL for a part it does not want; both passes skip it.
        if (info == NULL) continue;
        const std::string partPath = detPath + "/" + partNames[p];
        const std::string elemPath = partPath + "/element";
        std::vector<std::string> names = _parser->PutAttValList(KEY_DETDATA, elemPath, "name");
        if (names.empty()) _Say("SetInfoData >> Name is empty, path=" + elemPath);
        for (size_t i = 0; i < names.size(); ++i) {
            info->atomname.push_back(names[i]);
            const Double w = std::atof(_parser->PutContent(KEY_DETDATA, elemPath + ",name=" + names[i], "wt-ratio").c_str());
            const Double a = GetAtomicWeight(names[i]);
            // Weight share over atomic weight is proportional to the number of atoms. The values
            // become fractions only after the sum is known, in the loop at the end.
            info->atomDensityRatio.push_back(w / a);
            weightSums[p] += w;
            // Caches the cross sections now, so a detector with an atom that lacks data is refused
            // here and not in the middle of a correction.
            if (!AddSigmaToXtable(names[i])) {
                _Say("SetInfoData >> Not found Atom Info about " + names[i]);
                Status = false;
                return;
            }
        }
        const std::string formPath = partPath + "/form";
        if (!_parser->hasPath(KEY_DETDATA, formPath)) {
            _Say("SetInfoData >> Not found wall form info in xml");
            Status = false;
            return;
        }
        const std::string type = _parser->PutContent(KEY_DETDATA, formPath + "/type", "");
        // A substring test, so blanks or line breaks around the word in the XML do no harm.
        if (type.find("slab") != std::string::npos) {
            info->form = slab;
        } else if (type.find("cylinder") != std::string::npos) {
            info->form = cylinder;
        } else if (type.find("column") != std::string::npos) {
            info->form = column;
        } else {
            _Say("SetInfoData >> Wrong Body type in xml");
            Status = false;
            return;
        }
        // Tags with their target fields and scale. Lengths are given in millimetres and stored in
        // metres, so an out_radius of 12.7 becomes 0.0127. A tag that is absent leaves its field
        // untouched.
        struct Item {
            const char* path;
            Double* field;
            Double scale;
        } items[] = {
            {"form/out_radius", &info->rl, 0.001},
            {"form/in_radius", &info->rs, 0.001},
            {"form/height", &info->height, 0.001},
            {"form/width", &info->width, 0.001},
            {"ratio_T", &info->ratioT, 1.0},
            {"temperature", &info->temperature, 1.0},
            {"pressure", &info->gasPressure, 1.0},
            {"weight_per_volume", &info->weightPerVolume, 1.0},
        };
        for (size_t k = 0; k < sizeof(items) / sizeof(items[0]); ++k) {
            const std::string path = partPath + "/" + items[k].path;
            if (!_parser->hasPath(KEY_DETDATA, path)) continue;
            *items[k].field = std::atof(_parser->PutContent(KEY_DETDATA, path, "").c_str()) * items[k].scale;
        }
    }
    // Weights 56 and 26 of atoms with mass 56 and 52 give 1 and 0.5, so r = 1.5. The fractions are
    // 0.667 and 0.333 and the effective weight is 82 / 1.5 = 54.67, the mean mass per atom.
    for (int p = 0; p < 2; ++p) {
        ScatAbsoInfo* info = records[p];
        if (info == NULL) continue;
        Double r = 0.0;
        for (size_t i = 0; i < info->atomDensityRatio.size(); ++i) r += info->atomDensityRatio[i];
        for (size_t i = 0; i < info->atomDensityRatio.size(); ++i) info->atomDensityRatio[i] /= r;
        info->effectiveAtomicWeight = weightSums[p] / r;
    }
}

void YxaScatAbsoBodyManager::_SplitAtomName(const std::string& atomname, UInt4& massNumber, std::string& symbol) {
    // The leading digits are the mass number: 3He splits into 3 and He, while Fe gives 0 and Fe.
    // The cast matters because isdigit is undefined for negative char values.
    size_t k = 0;
    while (k < atomname.size() && std::isdigit(static_cast<unsigned char>(atomname[k]))) ++k;
    massNumber = k == 0 ? 0 : StringTools::ReadUInt4(atomname.substr(0, k).c_str());
    symbol = atomname.substr(k);
}

std::string YxaScatAbsoBodyManager::_AtomPath(const std::string& atomname, bool withIsotope) {
    UInt4 mass = 0;
    std::string symbol;
    _SplitAtomName(atomname, mass, symbol);
    // For 3He the path is NistXsecData/No,AtomName=He, and with the isotope /Isotope,Name=3He is
    // added. Callers need both forms, since the reference velocity is read at the element and the
    // other values at the isotope.
    std::string path = "NistXsecData/No,AtomName=" + symbol;
    if (withIsotope && mass != 0) path += "/Isotope,Name=" + atomname;
    return path;
}

Double YxaScatAbsoBodyManager::GetAtomicWeight(std::string atomname) {
    if (!_parser->hasKey(KEY_NISTDATA)) {
        _Say("GetAtomicWeight >> SetNistXsecData was not executed correctly.");
        Status = false;
        return 0.0;
    }
    const std::string elemPath = _AtomPath(atomname, false);
    const std::string path = _AtomPath(atomname, true);
    // Both levels must exist; an isotope missing under a known element is a failure, not a reason
    // to use the element's weight.
    if (!_parser->hasPath(KEY_NISTDATA, elemPath) || !_parser->hasPath(KEY_NISTDATA, path)) {
        _Say("GetAtomicWeight >> Not found atomneme in database (" + atomname + ")");
        Status = false;
        return 0.0;
    }
    const Double w = std::atof(_parser->PutContent(KEY_NISTDATA, path, "MolWeight").c_str());
    // A weight that reads as zero, such as a text of dashes, counts as not found. On success this
    // also sets Status back to true.
    Status = w != 0.0;
    return w;
}

// Adds one row to the cached table, or nothing at all. A row needs the reference velocity and the
// four cross-section tags; a tag holding dashes is present and counts as 0, a missing tag refuses
// the atom.
bool YxaScatAbsoBodyManager::AddSigmaToXtable(std::string atomname) {
    if (!_parser->hasKey(KEY_NISTDATA)) return false;
    const std::string elemPath = _AtomPath(atomname, false);
    bool hasVelocity = false;
    Double velocity = 0.0;
    if (_parser->hasPath(KEY_NISTDATA, elemPath)) {
        if (_parser->hasPath(KEY_NISTDATA, elemPath + "/Velocity")) {
            hasVelocity = true;
            velocity = std::atof(_parser->PutContent(KEY_NISTDATA, elemPath + "/Velocity", "").c_str());
        }
    } else {
        _Say("AddSigmaToXtable>>> we Not found " + elemPath);
    }
    const std::string path = _AtomPath(atomname, true);
    // For a name without a mass number both paths are equal. An unknown element was then already
    // reported, and the missing velocity makes the call fail below.
    if (path != elemPath && !_parser->hasPath(KEY_NISTDATA, path)) {
        _Say("AddSigmaToXtable >> not found AtomName :" + atomname);
        return false;
    }
    const char* tags[4] = {"Cohxs", "Incxs", "Scattxs", "Absxs"};
    Double values[4] = {0.0, 0.0, 0.0, 0.0};
    bool all = hasVelocity;
    for (int k = 0; k < 4; ++k) {
        const std::string p = path + "/" + tags[k];
        if (!_parser->hasPath(KEY_NISTDATA, p)) {
            all = false;
            continue;
        }
        values[k] = XsValue(_parser->PutContent(KEY_NISTDATA, p, ""));
    }
    if (!all) {
        _Say("AddSigmaToXtable >> not get enough params about" + atomname);
        return false;
    }
    // The six vectors are parallel, so they must grow together; SetSigmaDataNIST uses one index
    // for them all.
    _Xtable_name.push_back(atomname);
    _Xtable_velocity.push_back(velocity);
    _Xtable_cohCS.push_back(values[0]);
    _Xtable_incCS.push_back(values[1]);
    _Xtable_scaCS.push_back(values[2]);
    _Xtable_absCS.push_back(values[3]);
    return true;
}

// Leaves its answer in the one row of dataCS, where the base class looks for it. Atoms not yet
// cached are read from the XML on first use, so even a lookup can change the table.
void YxaScatAbsoBodyManager::SetSigmaDataNIST(Double velocity, std::string atomname, std::string typeCS) {
    _EnsureDataCS();
    // The table size serves as the mark for not found. If a name occurs twice, its first row is
    // used.
    size_t row = _Xtable_name.size();
    for (size_t i = 0; i < _Xtable_name.size(); ++i) {
        if (_Xtable_name[i] == atomname) {
            row = i;
            break;
        }
    }
    if (row == _Xtable_name.size()) {
        if (!AddSigmaToXtable(atomname)) {
            _Say("SetSigmaDataNIST >> not found info about " + atomname + " in NIST data");
            // Zeros replace the previous lookup's row, so an unknown atom cannot inherit the
            // values of another.
            dataCS[0][0] = 0.0;
            dataCS[0][1] = 0.0;
            Status = false;
            return;
        }
        row = _Xtable_name.size() - 1;
    }
    if (!_FillDataCS(velocity, typeCS, _Xtable_velocity[row], _Xtable_cohCS[row], _Xtable_incCS[row],
                     _Xtable_scaCS[row], _Xtable_absCS[row]))
        Status = false;
}

void YxaScatAbsoBodyManager::DumpXtable() {
    for (size_t i = 0; i < _Xtable_velocity.size(); ++i) {
        std::cout << _Xtable_name[i] << " : v=" << _Xtable_velocity[i] << ", coh=" << _Xtable_cohCS[i]
                  << ", inc=" << _Xtable_incCS[i] << ", sca=" << _Xtable_scaCS[i] << ", abs=" << _Xtable_absCS[i]
                  << std::endl;
    }
}

Double YxaScatAbsoBodyManager::GetAtomSigmaWithEnergy(std::string atomname, std::string xstype, Double energy) {
    // Energy in meV gives the speed in metres per microsecond, and the two factors of 1000 make it
    // m/s: 25.3 meV is about 2200 m/s. An empty xstype is passed as a NUL character, since
    // xstype[0] would name no kind.
    const Double velocity = std::sqrt(energy / (YXA_Mn / 2.0 * YXA_J2MEV * 1.0e12)) * 1000.0 * 1000.0;
    return GetAtomSigmaFromVelocityRule(atomname, xstype.empty() ? '\0' : xstype[0], velocity);
}

Double YxaScatAbsoBodyManager::GetAtomSigmaWithLambda(std::string atomname, std::string xstype, Double lambda) {
    // Speed from the de Broglie relation with lambda in angstrom: 1.8 gives about 2198 m/s.
    const Double velocity = 2.0 * YXA_HBAR * YXA_PI / YXA_Mn * 10000.0 / lambda * 1000.0 * 1000.0;
    return GetAtomSigmaFromVelocityRule(atomname, xstype.empty() ? '\0' : xstype[0], velocity);
}

// ---- gas-tube efficiency -------------------------------------------------------

Double YxaScatAbsoBodyManager::GetEfficiency(Double eneNeutron, Double thetaDetector) {
    // The velocity rule of the base class works in joules, while callers pass meV.
    const Double energy = eneNeutron * YXA_MEV2J;
    Double sigmaDA = 0.0, sigmaWA = 0.0, sigmaWS = 0.0;
    GetSigmas(energy, &sigmaDA, &sigmaWA, &sigmaWS);
    if (isDebug) {
        std::cout << "=========================" << std::endl;
        std::cout << Format(" Energy = %f [meV]", eneNeutron) << std::endl;
    }
    // The argument order changes here: GetSigmas fills absorption before scattering for the wall,
    // this call takes scattering first. The arguments share one type, so the compiler would not
    // notice a swap.
    return CalcEfficiencyDetector(thetaDetector, sigmaDA, sigmaWS, sigmaWA);
}

void YxaScatAbsoBodyManager::GetSigmas(Double energy, Double* sigmaDA, Double* sigmaWA, Double* sigmaWS) {
    GetSigmaFromVelocityRule(&wallInfo, &detectorInfo, energy, sigmaDA, sigmaWA, sigmaWS);
}

namespace {

// The integrand with cos(theta) given: the quadrature evaluates it about 150
// times per efficiency at one angle, and the cosine was a third of its cost.
inline Double Absorption(Double x, Double c, Double sigmaDA, Double sigmaWS, Double sigmaWA, Double rD, Double rI,
                         Double rW, Double n3He, Double nwall, Double T) {
    // x is the distance of the path from the tube axis as a fraction of rD, from 0 to 1. Lengths
    // are worked out in the cross section and divided by c, because an inclined path is longer by
    // 1 / cos(theta).
    const Double chord = std::sqrt(1.0 - x * x);
    // Half the path through the outer cylinder. rW must not be smaller than rD, or the root turns
    // NaN for x near 1.
    const Double wallOuter = std::sqrt(rW * rW - rD * rD * x * x) / c;
    Double t, r;
    // Beyond the inner radius the path crosses gas along its whole chord. With rD 10, rI 6, rW 11
    // and c = 1, x = 0.8 gives t = 12 and r = 7.55 - 6 = 1.55.
    if (x * rD > rI) {
        t = 2.0 * rD * chord / c;
        r = wallOuter - t / 2.0;
    } else {
        // Inside the inner radius the middle stretch w holds no counting gas. With the same radii,
        // x = 0 gives w = 12, t = 20 - 12 = 8 and r = 11 - 10 = 1. Here r cannot use t / 2, since
        // t no longer spans the chord.
        const Double w = 2.0 * std::sqrt(rI * rI - x * x * rD * rD) / c;
        t = 2.0 * rD * chord / c - w;
        r = wallOuter - rD * chord / c;
    }
    // Chance of absorption in the gas times the chance of passing the entry wall, where T weights
    // the scattering part. rD / rW turns the mean over the gas radius into a mean over the outer
    // radius, as neutrons that meet only wall are not counted.
    return (1.0 - std::exp(-n3He * sigmaDA * t)) * std::exp(-nwall * (T * sigmaWS + sigmaWA) * r) * rD / rW;
}

}  // namespace

Double YxaScatAbsoBodyManager::ReturnAbsorptionByDetector(Double x, Double theta, Double sigmaDA, Double sigmaWS,
                                                          Double sigmaWA, Double radiusDetector,
                                                          Double radiusInnerDetector, Double radiusWall, Double n3He,
                                                          Double nwall, Double T) {
    return Absorption(x, std::cos(theta), sigmaDA, sigmaWS, sigmaWA, radiusDetector, radiusInnerDetector, radiusWall,
                      n3He, nwall, T);
}

Double YxaScatAbsoBodyManager::CalcEfficiencyDetector(Double thetaDetector, Double sigmaDA, Double sigmaWS,
                                                      Double sigmaWA) {
    // The angle comes in degrees, as measured from the plane across the tube axis; at 0 the path
    // crosses the tube squarely.
    const Double theta = thetaDetector * YXA_DEGREE2RADIAN;
    const Double rD = detectorInfo.rl, rI = detectorInfo.rs, rW = wallInfo.rl;
    const Double n3He = detectorInfo.totalDensity, nwall = wallInfo.totalDensity, T = wallInfo.ratioT;
    if (isDebug) {
        char buf[256];
        std::cout << "---------------------------" << std::endl;
        std::snprintf(buf, sizeof(buf), "radiusBody=%f, radiusInnerBody=%f, radiusWall=%f", rD, rI, rW);
        std::cout << buf << std::endl;
        std::cout << "---------------------------" << std::endl;
        std::cout << Format("sigmaBA = %e", sigmaDA) << std::endl;
        std::cout << Format("sigmaWS = %e", sigmaWS) << std::endl;
        std::cout << Format("sigmaWA = %e", sigmaWA) << std::endl;
        std::cout << Format("A_body  = %f", n3He * sigmaDA) << std::endl;
        std::cout << Format("A_wall  = %f", nwall * sigmaWA) << std::endl;
        std::cout << "---------------------------" << std::endl;
    }
    const Double c = std::cos(theta);
    // Doubled before use, so the first pass has 8 sub-intervals. Two passes are usually the least,
    // 48 + 96 = 144 evaluations.
    UInt4 n = 4;
    // Starting from 0 makes the first difference the estimate itself, so an efficiency below
    // epsilon is returned after one pass. Otherwise the ratio test divides by zero, gives infinity
    // and forces a second pass.
    Double previous = 0.0;
    Double estimate = 0.0;
    for (int refinement = 0; refinement < kMaxRefinements; ++refinement) {
        n *= 2;
        const Double h = 1.0 / n;
        Double sums[3] = {0.0, 0.0, 0.0};
        for (UInt4 j = 1; j <= n; ++j) {
            // With n = 8, h is 0.125 and the first centre 0.0625; the outermost nodes then lie at
            // about 0.0042 and 0.1208. The points stay strictly between 0 and 1, which keeps the
            // root in Absorption real.
            const Double centre = (j - 0.5) * h;
            for (int k = 0; k < 3; ++k) {
                const Double d = kNodes[k] * h / 2.0;
                sums[k] += Absorption(centre + d, c, sigmaDA, sigmaWS, sigmaWA, rD, rI, rW, n3He, nwall, T) +
                           Absorption(centre - d, c, sigmaDA, sigmaWS, sigmaWA, rD, rI, rW, n3He, nwall, T);
            }
        }
        _integrandCalls += 6 * static_cast<UInt8>(n);
        // Check with an integrand of 1: each sum is 2n, the weights add to 1, and h / 2 * 2n = 1.
        estimate = h / 2.0 * (kWeights[0] * sums[0] + kWeights[1] * sums[1] + kWeights[2] * sums[2]);
        // Further halving cannot repair a NaN or an infinity, which bad radii or densities would
        // produce.
        if (!std::isfinite(estimate)) break;
        const Double e = std::fabs(estimate - previous);
        if (e < epsilon) return estimate;
        // The relative test helps large values: moving from 0.8 by 5e-5 fails the default absolute
        // limit of 1e-5, but the ratio 6.25e-5 is below 1e-4.
        if (e / previous < epsilonRatio) return estimate;
        previous = estimate;
    }
    _Say("CalcEfficiencyDetector >> the integral does not converge; check the detector structure (atoms, radii)");
    // NaN rather than 0 separates a failed integral from a true low efficiency. In a correction it
    // fails the test for a positive value, so the bin is masked.
    return std::numeric_limits<Double>::quiet_NaN();
}

// ---- chemical formulas -----------------------------------------------------------

bool YxaScatAbsoBodyManager::_Transform(std::string form, std::vector<std::pair<std::string, Double>>& parts) {
    // Splits a formula at its hyphens and appends one (atom, count) pair per group: 3He-O2 gives
    // (3He, 1) and (O, 2). Water has to be written H2-O, since letters after a count are ignored
    // with a message. Counts are whole numbers.
    StringTools st;
    std::vector<std::string> groups = st.SplitString(form, "-", true);
    size_t made = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string& group = groups[g];
        std::string mass, symbol, count;
        bool letterSeen = false, countSeen = false;
        for (size_t k = 0; k < group.size(); ++k) {
            const char c = group[k];
            const bool digit = c >= '0' && c <= '9';
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            // The position decides what a digit means: before the first letter it belongs to the
            // mass number, after it to the count.
            if (digit && !letterSeen) {
                mass += c;
            } else if (letter && !countSeen) {
                symbol += c;
                letterSeen = true;
            } else if (digit && letterSeen) {
                count += c;
                countSeen = true;
            } else {
                _Say("_Transform (" + form + ") : ignore a charactor (" + std::string(1, c) + ")");
            }
        }
        std::cout << "iso_nu = " << mass << std::endl;
        std::cout << "atom   = " << symbol << std::endl;
        std::cout << "nums   = " << count << std::endl;
        if (letterSeen && !symbol.empty()) {
            parts.push_back(std::make_pair(mass + symbol, count.empty() ? 1.0 : std::atof(count.c_str())));
            ++made;
        } else {
            _Say("_Transform (" + form + ") : ignore an group (" + group + ")");
        }
    }
    // False when a group was dropped for having no letter; parts then still holds the groups that
    // were understood.
    return made == groups.size();
}

bool YxaScatAbsoBodyManager::_GetAtomInfo(std::string atomname, std::vector<Double>& info) {
    // Slots: 0 weight, 1 coherent, 2 incoherent, 3 scattering, 4 absorption, 5 reference velocity.
    // Unlike AddSigmaToXtable, a value that is missing or dashed is no failure here; its slot
    // keeps what it held.
    if (info.size() != 6) info.assign(6, 0.0);
    if (_parser->hasKey(KEY_NISTDATA)) {
        std::string path = _AtomPath(atomname, false);
        if (_parser->hasPath(KEY_NISTDATA, path)) {
            if (_parser->hasPath(KEY_NISTDATA, path + "/Velocity")) {
                info[5] = std::atof(_parser->PutContent(KEY_NISTDATA, path + "/Velocity", "").c_str());
            }
        } else {
            _Say("_GetXsect>>> we Not found " + path);
        }
        path = _AtomPath(atomname, true);
        if (!_parser->hasPath(KEY_NISTDATA, path)) {
            _Say("_GetXsect >> not found AtomName :" + atomname);
            return false;
        }
        const std::string mw = _parser->PutContent(KEY_NISTDATA, path, "MolWeight");
        if (mw.find("--") == std::string::npos) info[0] = std::atof(mw.c_str());
        const char* tags[4] = {"Cohxs", "Incxs", "Scattxs", "Absxs"};
        for (int k = 0; k < 4; ++k) {
            const std::string p = path + "/" + tags[k];
            if (!_parser->hasPath(KEY_NISTDATA, p)) continue;
            const std::string text = _parser->PutContent(KEY_NISTDATA, p, "");
            if (text.find("--") != std::string::npos) continue;
            info[1 + k] = std::atof(text.c_str());
        }
    }
    std::cout << "--------------------" << std::endl;
    std::cout << "Atom Name = " << atomname << std::endl;
    std::cout << "MolWeight = " << info[0] << std::endl;
    std::cout << "cohCS = " << info[1] << std::endl;
    std::cout << "incCS = " << info[2] << std::endl;
    std::cout << "scaCS = " << info[3] << std::endl;
    std::cout << "absCS = " << info[4] << std::endl;
    std::cout << "velo  = " << info[5] << std::endl;
    std::cout << std::endl;
    return true;
}

Double YxaScatAbsoBodyManager::GetMolecularWeight(std::string form) {
    std::vector<std::pair<std::string, Double>> parts;
    if (!_Transform(form, parts)) {
        _Say("GetMolecularWeight : failed tranform of " + form + ".");
        return 0.0;
    }
    Double sum = 0.0;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::cout << parts[i].first << " : " << parts[i].second << std::endl;
        std::vector<Double> info(6, 0.0);
        // Weight times count, summed over the groups: H2-O with weights 1.008 and 15.999 gives
        // 18.015. An atom that is not in the data adds nothing.
        if (_GetAtomInfo(parts[i].first, info)) sum += info[0] * parts[i].second;
    }
    return sum;
}

Double YxaScatAbsoBodyManager::GetTotalXsectAve(std::string form) {
    std::vector<std::pair<std::string, Double>> parts;
    if (!_Transform(form, parts)) {
        _Say("GetTotalXsecAve : failed tranform of " + form + ".");
        return 0.0;
    }
    Double num = 0.0, den = 0.0;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::cout << parts[i].first << " : " << parts[i].second << std::endl;
        std::vector<Double> info(6, 0.0);
        if (_GetAtomInfo(parts[i].first, info)) {
            // Scattering cross section weighted by atom count, so the result is a mean per atom,
            // not per molecule. With 82 for H and 4.2 for O, H2-O gives (164 + 4.2) / 3 = 56.07.
            num += info[3] * parts[i].second;
            den += parts[i].second;
        }
    }
    return num / den;
}

Double YxaScatAbsoBodyManager::GetNumberDensity(std::string form, Double dencity) {
    const Double mw = GetMolecularWeight(form);
    // Formula units per volume, in the volume unit of the density: 1 g/cm^3 of H2-O gives 6.022e23
    // / 18.015, about 3.34e22 per cm^3. A formula that could not be read has weight 0 and yields 0
    // instead of a division by zero.
    return mw > 0.0 ? dencity / mw * YXA_NA : 0.0;
}
