/*
 * Holds the parameters of a matrix reduction and converts them to and from XML text.
 * ImportXmlString keeps the parsed document in _parser and, when asked, copies its values into the
 * members; PutXmlString goes the other way, replacing the parameter block in that same document
 * and printing it. Other content of an imported document therefore survives the round trip. The
 * mode selects which group of members is used: 0 for paired runs and angles, 1 for the run list.
 * Import and export must agree on keys and text formats, so a change to one needs the other.
 */
#include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <cstdio>

namespace {

const std::string kTag = "TreatD4Matrxi2XmlParams : ";

// Comma-separated items with blanks and line breaks dropped, empty items left out.
std::vector<std::string> SplitItems(const std::string& text, char sep) {
    // " 10, 20,,30" gives "10", "20" and "30". Blanks inside an item go too, so "1 0" reads as
    // "10". An omitted empty item moves the later ones up by one place.
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == sep) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The caller owns the returned store. It reports its own messages only in debug mode, so missing
// paths stay quiet in normal use.
BoostXmlParser* NewStore() {
    BoostXmlParser* p = new BoostXmlParser();
    p->SetQuiet(!VelkarisEnvGetDebugMode());
    return p;
}

}  // namespace

TreatD4Matrix2XmlParams::TreatD4Matrix2XmlParams() : _parser(NewStore()), _st(new StringTools()) { _initialize(); }

// Only keeps the document: with false as second argument the members stay at their defaults. If
// the text cannot be parsed, the object still exists with those defaults and an unfilled store.
TreatD4Matrix2XmlParams::TreatD4Matrix2XmlParams(std::string xmlstring)
    : _parser(NewStore()), _st(new StringTools()) {
    _initialize();
    if (!ImportXmlString(xmlstring, false)) VelkarisError(kTag + "ImportXmlString error");
}

TreatD4Matrix2XmlParams::~TreatD4Matrix2XmlParams() {
    delete _parser;
    delete _st;
}

// Resets the members but not the stored document. The device table has to be filled before the
// instrument code is examined, because the default factor is looked up in it.
void TreatD4Matrix2XmlParams::_initialize() {
    mode = 0;
    runNoAngleList.clear();
    ei = 0.0;
    energyBin = 0.0;
    energyMin = 0.0;
    energyMax = 0.0;
    maskFile = "default";
    normFactor = 1000000.0;
    timeIndepBack = "TOF:None";
    detEffi = "";
    angleMin = 0.0;
    angleMax = 0.0;
    angleStep = 0.0;
    timeSlice0 = 0.0;
    timeSlice1 = 0.0;
    anglePerEncode = 0.0;
    deviceEncode = "";
    deviceEncodeDic.Clear();
    deviceEncodeDic.Add("GX07-PQ", -0.002866242038);
    deviceEncodeDic.Add("GX12-PQ", 0.00366);
    dio = 1;
    SBS_gonioAtZero = 0.0;
    RunList.Clear();
    dataReductions.Clear();
    // Puts the entry in from the start, so PutXmlString has a data reduction item to write even if
    // nothing was imported.
    dataReductions.Add(KEY_DRC_F, "");

    // The instrument chooses the default encoder and its angle factor. With another code the
    // factor stays 0.0 until an import or the caller sets it.
    const std::string inst = VelkarisEnvGetInstCode();
    if (inst == "XUR") {
        deviceEncode = "GX07-PQ";
        anglePerEncode = deviceEncodeDic.Find(deviceEncode);
    } else if (inst == "QEB") {
        deviceEncode = "GX12-PQ";
        anglePerEncode = deviceEncodeDic.Find(deviceEncode);
    }
}

// Appends without looking for duplicates; the order of the calls is the order of the runs and
// angles in the XML.
void TreatD4Matrix2XmlParams::AddRunNo(UInt4 _runNo, Double _startAngle) {
    runNoAngleList.push_back(std::make_pair(_runNo, _startAngle));
}

void TreatD4Matrix2XmlParams::ClearRunNo() { runNoAngleList.clear(); }

bool TreatD4Matrix2XmlParams::ImportXmlString(std::string xmlstring, bool withDR) {
    // The text is parsed into a new store first, so a parse error leaves the previous document and
    // the members untouched.
    BoostXmlParser* fresh = NewStore();
    if (!fresh->LoadFromString(xmlstring)) {
        delete fresh;
        VelkarisError(kTag + "ImportXmlString > LoadFromString error");
        return false;
    }
    delete _parser;
    _parser = fresh;
    if (!withDR) return true;

    BoostXmlParser* p = _parser;
    const std::string params = KEY_PARAMS + "/";
    auto has = [p, &params](const std::string& name) { return p->hasPath(params + name); };
    auto text = [p, &params](const std::string& name) { return p->PutContent(params + name, ""); };
    auto number = [this, &text](const std::string& name) { return _st->StringToDouble(text(name)); };

    // An element that is absent leaves its member as it was, so importing a partial document
    // changes just the values it names.
    if (has(KEY_EI)) ei = number(KEY_EI);
    if (has(KEY_EBIN)) energyBin = number(KEY_EBIN);
    if (has(KEY_EMIN)) energyMin = number(KEY_EMIN);
    if (has(KEY_EMAX)) energyMax = number(KEY_EMAX);
    if (has(KEY_NORMFACT)) normFactor = number(KEY_NORMFACT);
    if (has(KEY_MASK)) maskFile = text(KEY_MASK);
    if (has(KEY_TIMEBACK)) timeIndepBack = text(KEY_TIMEBACK);
    if (has(KEY_DETEFFI)) detEffi = text(KEY_DETEFFI);
    if (has(KEY_DRC)) {
        const std::string file = p->PutContent(params + KEY_DRC, KEY_DRC_F);
        if (!file.empty()) dataReductions[KEY_DRC_F] = file;
    }
    const std::string modePath = KEY_ROOT + "/" + KEY_D4MAT2 + "/" + KEY_MODE;
    // The mode is kept outside the parameter block. When it is missing, the mode the object
    // already has decides which branch reads the rest.
    if (p->hasPath(modePath)) mode = _st->StringToUInt4(p->PutContent(modePath, ""));

    if (mode == 0) {
        std::vector<UInt4> runs;
        std::vector<Double> angles;
        if (has(KEY_RUNNO))
            for (const std::string& s : SplitItems(text(KEY_RUNNO), ',')) runs.push_back(_st->StringToUInt4(s));
        if (has(KEY_ANGS))
            for (const std::string& s : SplitItems(text(KEY_ANGS), ',')) angles.push_back(_st->StringToDouble(s));
        if (has(KEY_ANGMIN)) angleMin = number(KEY_ANGMIN);
        if (has(KEY_ANGMAX)) angleMax = number(KEY_ANGMAX);
        if (has(KEY_ANGT)) angleStep = number(KEY_ANGT);
        if (has(KEY_TSLS)) {
            const std::vector<std::string> ts = SplitItems(text(KEY_TSLS), ',');
            // The two times are taken as a pair; with any other number of items both keep their
            // values.
            if (ts.size() == 2) {
                timeSlice0 = _st->StringToDouble(ts[0]);
                timeSlice1 = _st->StringToDouble(ts[1]);
            }
        }
        if (has(KEY_DEVICEENCODE)) deviceEncode = text(KEY_DEVICEENCODE);
        if (has(KEY_ANGPERENCODE)) anglePerEncode = number(KEY_ANGPERENCODE);
        // A device found in the table overrides the factor read just above: a document with
        // "GX12-PQ" and 0.005 ends up with 0.00366. The stored factor counts only for devices
        // outside the table, so this line must follow the two reads.
        if (deviceEncodeDic._Check(deviceEncode) >= 0) anglePerEncode = deviceEncodeDic.Find(deviceEncode);
        if (has(KEY_DIO)) dio = _st->StringToUInt4(text(KEY_DIO));
        // The old list is dropped even if the document has no runs. Pairing stops at the shorter
        // list, so three runs with two angles give two pairs.
        runNoAngleList.clear();
        for (size_t k = 0; k < runs.size() && k < angles.size(); ++k) runNoAngleList.emplace_back(runs[k], angles[k]);
    } else if (mode == 1) {
        if (has(KEY_SBS_GONIO)) SBS_gonioAtZero = number(KEY_SBS_GONIO);
        if (has(KEY_RUNLIST)) {
            RunList.Clear();
            std::string base = params + KEY_RUNLIST;
            // An older layout nests the list once more.
            const std::string older = base + "/" + KEY_RUNLIST;
            // The nested layout is chosen only when the count is missing at the plain level and
            // present one level deeper, so current documents are not affected.
            if (!p->hasPath(base + "/" + KEY_RUNLIST_NUM) && p->hasPath(older + "/" + KEY_RUNLIST_NUM)) base = older;
            if (p->hasPath(base + "/" + KEY_RUNLIST_NUM)) {
                UInt4 count = _st->StringToUInt4(p->PutContent(base + "/" + KEY_RUNLIST_NUM, ""));
                // The stored count is bounded by the run elements present.
                UInt4 present = 0;
                for (const std::string& name : p->PutChildrenElemNames(base))
                    if (name == KEY_RUNLIST_RUN) ++present;
                // A stored count of 1000000 with three run elements loops three times. The stored
                // count still wins when it is the smaller one.
                if (count > present) count = present;
                for (UInt4 i = 0; i < count; ++i) {
                    const std::string path = base + "/" + KEY_RUNLIST_RUN + ",i=" + _st->UInt4ToString(i);
                    if (!p->hasPath(path)) continue;
                    const std::string entry = p->PutContent(path, "");
                    const std::vector<std::string> fields = _st->SplitString(entry, ":", false);
                    // An entry needs exactly five fields separated by colons; others are skipped
                    // without a message.
                    if (fields.size() != 5) continue;
                    char key[64];
                    // The key is the first field with three decimals, zero-padded to eight
                    // characters: 12.5 becomes "0012.500". Values that agree to three decimals,
                    // such as 12.5 and 12.5004, share a key, and the later entry takes the place
                    // of the earlier one.
                    std::snprintf(key, sizeof(key), "%08.3f", _st->StringToDouble(fields[0]));
                    RunList[std::string(key).substr(0, 9)] = entry;
                }
            }
        }
    } else {
        // By this point the new document and the common values are already in place; false means
        // that the mode-dependent part was not read.
        VelkarisError(kTag + "ImportXmlString > read mode value is invalid.");
        return false;
    }
    return true;
}

// With false the whole document is dropped, with true only the mode element and the parameter
// block. The members keep their values in both cases.
void TreatD4Matrix2XmlParams::Clear(bool onlyD4Mat2) {
    if (!onlyD4Mat2) {
        delete _parser;
        _parser = NewStore();
        return;
    }
    if (_parser->PutSize() == 0) return;
    const std::string block = KEY_ROOT + "/" + KEY_D4MAT2;
    // The mode element marks a document that carries this block; without it nothing is removed.
    if (!_parser->hasPath(block + "/" + KEY_MODE)) return;
    const bool a = _parser->RemoveElement(block + "/" + KEY_MODE, "");
    const bool b = _parser->RemoveElement(KEY_PARAMS, "");
    if (!a || !b) VelkarisError("TreatD4Matrix2XmlParams::Clear() Failed.");
}

std::string TreatD4Matrix2XmlParams::PutXmlString() {
    // The old mode and parameters are taken out first, so that the elements added below do not
    // meet stale ones, such as run entries from a longer list.
    Clear(true);
    // With an empty store there is no document to add to and the result is an empty string, so
    // content has to be imported beforehand. A document without the expected root is printed back
    // as it is.
    if (_parser->PutSize() == 0) return std::string();
    if (!_parser->hasPath(KEY_ROOT)) return _parser->OutToString(true);

    BoostXmlParser* p = _parser;
    StringTools* st = _st;
    const std::string params = KEY_PARAMS + "/";
    auto add = [p, &params](const std::string& name, const std::string& text) { p->AddElement(params + name, text); };
    auto num = [st](Double d) { return st->DoubleToString(d); };

    p->AddElement(KEY_ROOT + "/" + KEY_D4MAT2 + "/" + KEY_MODE, st->UInt4ToString(mode));
    add(KEY_EI, num(ei));
    add(KEY_EBIN, num(energyBin));
    add(KEY_EMIN, num(energyMin));
    add(KEY_EMAX, num(energyMax));
    add(KEY_MASK, maskFile);
    add(KEY_NORMFACT, num(normFactor));
    add(KEY_TIMEBACK, timeIndepBack);
    add(KEY_DETEFFI, detEffi);

    if (mode == 0) {
        // An empty list is only worth a warning: the run and angle elements are still written,
        // without items.
        if (runNoAngleList.empty()) VelkarisWarning("PutXmlString >> List of runNos and Angles is empty.");
        std::string runs, angles;
        // Runs and angles become two parallel texts, so (101, 0) and (102, 1.5) put "101,102" in
        // the first. The import pairs them again by position.
        for (size_t k = 0; k < runNoAngleList.size(); ++k) {
            if (k > 0) {
                runs += ",";
                angles += ",";
            }
            runs += st->UInt4ToString(runNoAngleList[k].first);
            angles += num(runNoAngleList[k].second);
        }
        add(KEY_RUNNO, runs);
        add(KEY_ANGS, angles);
        add(KEY_ANGMIN, num(angleMin));
        add(KEY_ANGMAX, num(angleMax));
        add(KEY_ANGT, num(angleStep));
        add(KEY_TSLS, num(timeSlice0) + "," + num(timeSlice1));
        add(KEY_DEVICEENCODE, deviceEncode);
        add(KEY_ANGPERENCODE, num(anglePerEncode));
        add(KEY_DIO, st->UInt4ToString(dio));
    } else if (mode == 1) {
        add(KEY_SBS_GONIO, num(SBS_gonioAtZero));
        const std::string base = KEY_RUNLIST + "/";
        // Writes the count beside the entries, which are numbered from 0, because the import looks
        // for both. The keys are not written; they are formed again from the first field of each
        // entry.
        add(base + KEY_RUNLIST_NUM, st->UInt4ToString(RunList.Size()));
        for (UInt4 i = 0; i < RunList.Size(); ++i)
            add(base + KEY_RUNLIST_RUN + ",i=" + st->UInt4ToString(i), RunList.Put(i));
    } else {
        // The mode and the common values have already been added to the stored document when this
        // branch is reached.
        VelkarisError("TreatD4Matrix2XmlParams::PutXmlString() mode value is invalid.");
        return std::string();
    }
    // The two lists run in parallel, a name and its value at the same index, and are handed over
    // together as one element.
    std::vector<std::string> names, values;
    for (UInt4 i = 0; i < dataReductions.Size(); ++i) {
        names.push_back(dataReductions.PutKey(i));
        values.push_back(dataReductions.Put(i));
    }
    p->AddElement(params + KEY_DRC, names, values);
    return p->OutToString(true);
}

// The answer for an unknown device is whatever the table returns, so ask CheckDeviceEncodeName
// first when the name is not certain.
Double TreatD4Matrix2XmlParams::PutDeviceEncode(std::string _devName) { return deviceEncodeDic.Find(_devName); }

// The table answers with a number that is negative for an unknown name; this turns it into 1 for
// known and 0 for unknown.
UInt4 TreatD4Matrix2XmlParams::CheckDeviceEncodeName(std::string _devName) {
    return deviceEncodeDic._Check(_devName) >= 0 ? 1 : 0;
}
