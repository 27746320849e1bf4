/*
 * Reads a small-angle description from XML into a function type, a list of particles and an
 * interparticle type. SetFuncParam drops the old particles only after the model element has been
 * found, then creates one entry per particle id and lets each built particle load its own
 * quantities. eval and SetFitParam pass fit values to the shared parameter set, while the
 * derivative calls print a message and return the largest Double or an empty vector.
 */
#include "fitting/models/TulvModelSmallAngle.hh"

#include "fitting/models/OptrellMxml.hh"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Deletes the XML tree on every return path; nodes found in it are borrowed and must not be used
// after the holder goes.
struct XmlDoc {
    mxml_node_t* node;
    explicit XmlDoc(mxml_node_t* n) : node(n) {}
    ~XmlDoc() {
        if (node) mxmlDelete(node);
    }
};

}  // namespace

TulvModelSmallAngle::TulvModelSmallAngle()
    : TulvModel(), TulvFuncBase("TulvModelSmallAngle", "smallangle", 0), functionType(USE_PARTICLE),
      interparticleType(NONE) {
    scaleParam = paramSet->NewParam();
    scaleParam->SetVal(1.0);
    scaleParam->SetScale(0.01);
    backgroundParam = paramSet->NewParam();
    backgroundParam->SetVal(0.0);
    backgroundParam->SetScale(1e-5);
}

TulvModelSmallAngle::~TulvModelSmallAngle() { deleteParticles(); }

void TulvModelSmallAngle::deleteParticles() {
    for (TulvModelParticle* p : particles) delete p;
    particles.clear();
}

// A non-empty p shorter than the number of fit groups makes the set throw std::out_of_range.
Double TulvModelSmallAngle::eval(const Double, const std::vector<Double>& p) {
    // The function has no parameters of its own yet: an empty vector sets nothing.
    if (!p.empty()) paramSet->SetParamValues(std::vector<Double>(p));
    return 0.0;
}

Double TulvModelSmallAngle::der1st(const Double, const std::vector<Double>&) {
    say("TulvModelSmallAngle::der1st is not implemented");
    return std::numeric_limits<Double>::max();
}

Double TulvModelSmallAngle::der2nd(const Double, const std::vector<Double>&) {
    say("TulvModelSmallAngle::der2nd is not implemented");
    return std::numeric_limits<Double>::max();
}

std::vector<Double> TulvModelSmallAngle::gradient(const Double, const std::vector<Double>&) {
    say("TulvModelSmallAngle::gradient is not implemented");
    return std::vector<Double>();
}

void TulvModelSmallAngle::GetFuncParam(const char*) {}

// Null is ignored by the set; otherwise values needs at least one number per fit group.
void TulvModelSmallAngle::SetFitParam(const Double* values) { paramSet->SetParamValues(values); }

void TulvModelSmallAngle::SetFuncParam(const char* path) {
    if (path == nullptr) return;
    FILE* fp = std::fopen(path, "r");
    if (fp == nullptr) {
        std::printf("file open error %s\n", path);
        std::fflush(stdout);
        return;
    }
    XmlDoc doc(OptrellMxml::LoadFile(nullptr, nullptr, fp));
    std::fclose(fp);
    mxml_node_t* top = doc.node;
    mxml_node_t* model = OptrellMxml::FindInDocument(top, "SimulationModel", "type", "smallangle");
    if (model == nullptr) {
        std::printf("%s is not adequate XML file.\n", path);
        std::fflush(stdout);
        return;
    }
    // Each load starts from this default, so a file without a Function type counts as particle
    // based.
    functionType = USE_PARTICLE;
    if (mxml_node_t* f = OptrellMxml::FindElement(model, model, "Function"))
        if (const char* t = mxmlElementGetAttr(f, "type")) functionType = std::atoi(t);
    mxml_node_t* ps = OptrellMxml::FindElement(model, model, "Particles");
    // Only the particle function needs the Particles element; with other types the list just ends
    // up empty.
    if (ps == nullptr && functionType == USE_PARTICLE) {
        say("Cannot find [Particles] in XML.");
        deleteParticles();
        return;
    }
    deleteParticles();
    if (ps != nullptr) {
        const char* total = mxmlElementGetAttr(ps, "TotalNumber");
        if (total == nullptr) {
            say("TotalNumber of Particles is not given.");
            return;
        }
        // Text that is not a number reads as 0 and gives an empty list.
        const int n = std::atoi(total);
        if (n < 0) {
            say("Negative particle number is given.");
            return;
        }
        for (int i = 0; i < n; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "%d", i);
            // Particles are looked up by id, 0 to n - 1, rather than taken in file order.
            mxml_node_t* pe = OptrellMxml::FindElement(ps, ps, "Particle", "id", id);
            if (pe == nullptr) {
                std::printf("Cannot find [Particle id=%d] in XML.\n", i);
                std::fflush(stdout);
                // The list ends at the missing particle rather than holding
                // empty entries up to a count the file may have inflated.
                return;
            }
            const char* t = mxmlElementGetAttr(pe, "type");
            TulvModelParticle* p =
                CreateParticle(this, static_cast<TulvModelParticleType::ParticleType>(t ? std::atoi(t) : 0));
            // A kind that cannot be built is stored as null, which keeps index i equal to id i;
            // hence the null check below.
            particles.push_back(p);
            if (p != nullptr) p->SetFuncParam(pe);
        }
    }
    mxml_node_t* ip = OptrellMxml::FindElement(model, model, "Interparticle");
    if (ip == nullptr) return;
    if (const char* t = mxmlElementGetAttr(ip, "type")) interparticleType = std::atoi(t);
}
