// Arbitrary bytes as a structure-model XML file, read by the specular and the
// small-angle models; a specular model that reads is evaluated, written and
// read back, and the small-angle distributions build their weight grids.
#include "fitting/models/TulvModelSmallAngle.hh"
#include "fitting/models/TulvModelSpecular.hh"
#include "fuzz/ReductionFuzzing.hh"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The specular seed has three layers and so passes the layer limits below into evaluation and
    // writing. The small-angle seed has a bimodal and a log distribution with 7 and 5 divisions,
    // well under the grid limit in weights().
    reduction_fuzz::Seed(
        *argc, *argv,
        reduction_fuzz::Seeds{
            {"seed-specular",
             "<?xml version=\"1.0\"?>\n<!-- stack -->\n<SimulationModel type=\"specular\">\n"
             "<Layers TotalNumber=\"3\"><Layer id=\"0\"/>\n"
             "<Layer id=\"1\"><angle value=\"30\" fit=\"no\"/><SLDreal value=\"6e-06\" fit=\"yes\" upper_limit=\"y\" "
             "upper_value=\"1e-05\" fit_id=\"1\" fit_scale=\"2\" fit_add=\"1\"/><SLDMagreal value=\"2e-06\"/>"
             "<width value=\"100\" fit=\"yes\" fit_id=\"1\"/></Layer>\n"
             "<Layer id=\"2\"><SLDreal value=\"2.07e-06\"/></Layer></Layers>\n"
             "<Polarization incident=\"up\" reflected=\"down\"/><ScaleFactor value=\"1\" fit=\"yes\"/>"
             "<BackGround value=\"1e-06\"/><Resolution deltaQ=\"0.05\"/></SimulationModel>\n"},
            {"seed-smallangle",
             "<SimulationModel type=\"smallangle\"><Function type=\"0\"/><Particles TotalNumber=\"2\">"
             "<Particle id=\"0\" type=\"100\"><R distribution=\"bimodal\" ndiv=\"7\">"
             "<Distribution distribution=\"Gaussian\"><param1 value=\"40\" fit=\"yes\"/><param2 value=\"4\"/>"
             "</Distribution><Distribution distribution=\"Schulz\"><param1 value=\"80\"/><param2 value=\"10\"/>"
             "</Distribution></R></Particle><Particle id=\"1\" type=\"100\"><R distribution=\"log\" ndiv=\"5\">"
             "<param1 value=\"20\"/><param2 value=\"1.5\"/></R></Particle></Particles>"
             "<Interparticle type=\"1\"/></SimulationModel>\n"},
        });
    return 0;
}

namespace {

// Builds the weight grid of one distribution, then asks its first component for default ranges,
// including one at a negative argument. A null distribution is skipped, and so is one with more
// than 10000 divisions.
void weights(TulvModelDistribution* d) {
    // The grid size comes from the file; very large grids are a caller's choice, not a read.
    if (d == nullptr || d->GetNDiv() > 10000) return;
    d->GetWeight();
    // GetFirst() may return null, so its result is tested at each step before use.
    for (Double t : {-1.0, 0.1, 0.5})
        if (TulvModelDist* c = d->GetFirst()) c->GetDefaultRange(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/model.xml";
    reduction_fuzz::WriteFile(path, data, size);
    {
        // The inner scope ends this model before the small-angle one reads the same file. Both get
        // the same bytes, whatever type the XML names.
        TulvModelSpecular m;
        m.SetFuncParam(path.c_str());
        // A file that gave no layers has nothing to evaluate, and the cap of 500 bounds the time
        // spent on one input. Outside these limits the write and the second read are skipped too.
        if (m.GetNumLayers() > 0 && m.GetNumLayers() <= 500) {
            for (Double q : {-0.01, 0.0, 0.02, 0.2}) m.ReflectAt(q);
            // The parameters are the model's own, so the vector has the layout the model itself
            // produced.
            m.eval(0.03, m.GetParamVals());
            const std::string out = reduction_fuzz::WorkDir() + "/written.xml";
            m.GetFuncParam(out.c_str());
            // A fresh model reads the written file, so nothing is left over from m. The two are
            // not compared; the read only has to finish.
            TulvModelSpecular back;
            back.SetFuncParam(out.c_str());
        }
    }
    {
        TulvModelSmallAngle m;
        m.SetFuncParam(path.c_str());
        // Particle and distribution counts come from the model as it was read, and a null particle
        // is passed over.
        for (UInt4 i = 0; i < m.GetNumParticles(); ++i)
            if (TulvModelParticle* p = m.GetParticle(i))
                for (UInt4 k = 0; k < p->GetNumQuantities(); ++k) weights(p->GetDistribution(k));
    }
    return 0;
}
