/*
 * Turns a shared specular model into a function of one polarisation channel. On a cache miss the
 * parameter vector goes into the model, three reflectivities come back, and the seven channel
 * values built from them are stored as one row for that abscissa. Repeated abscissae are then
 * answered from the stored rows until a parameter changes. The derivative calls only print a
 * message and give zero or an empty vector.
 */
#include "fitting/models/TulvModelSpecularMul.hh"

#include <cstdio>
#include <stdexcept>

TulvModelSpecularMul::TulvModelSpecularMul(TulvModelSpecular* m, TulvModelSpecularMul::mode md)
    : TulvFuncBase("TulvModelSpecularMultidata", "specular_m", m != nullptr ? m->getNumberOfParam() : 0),
      model(m), channel(md) {
    // The mode indexes the row of seven channel values.
    if (md < UnPol2UnPol || md > DownPol2UnPol)
        throw std::invalid_argument("TulvModelSpecularMul::TulvModelSpecularMul(TulvModelSpecular*,"
                                    "TulvModelSpecularMul::mode):the mode is not one of the seven channels");
}

Double TulvModelSpecularMul::eval(const Double x, const std::vector<Double>& p) {
    if (model == nullptr) return 0.0;
    if (p.size() == pSave.size()) {
        bool differed = false;
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] != pSave[i]) {
                pSave[i] = p[i];
                differed = true;
            }
        // Rows hold for one parameter vector only, so a single changed element discards them all.
        if (differed) {
            xSave.clear();
            rSave.clear();
        } else {
            for (size_t i = 0; i < xSave.size(); ++i)
                if (xSave[i] == x) return rSave[i][channel];
        }
    } else {
        pSave = p;
        xSave.clear();
        rSave.clear();
    }
    // Other functions may have moved the shared model since the last call, so the vector is set
    // again on every miss.
    model->SetFitParam(p);
    const std::vector<Double> v = model->ReflectAt(x, 3);
    if (v.size() < 3) return 0.0;
    const Double a = v[0], b = v[1], c = v[2];
    // The order must match the mode enum. With a=0.6, b=0.4, c=0.1 the row is 0.6, 0.6, 0.1, 0.7,
    // 0.4, 0.1, 0.5.
    std::vector<Double> row = {(a + b + 2.0 * c) / 2.0, a, c, a + c, b, c, b + c};
    if (xSave.size() != rSave.size()) {
        std::printf("ERROR: x_save.size != r_save.sizse\n");
        std::fflush(stdout);
    }
    xSave.push_back(x);
    rSave.push_back(row);
    return row[channel];
}

static void notSupported() {
    std::printf("NOT SUPPORT ANALYTICAL GRADIENT\n");
    std::fflush(stdout);
}

Double TulvModelSpecularMul::der1st(const Double, const std::vector<Double>&) {
    notSupported();
    return 0.0;
}

Double TulvModelSpecularMul::der2nd(const Double, const std::vector<Double>&) {
    notSupported();
    return 0.0;
}

std::vector<Double> TulvModelSpecularMul::gradient(const Double, const std::vector<Double>&) {
    notSupported();
    return std::vector<Double>();
}
