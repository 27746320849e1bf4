// Maximum-entropy deconvolution of one measured spectrum by a measured
// resolution function, read from text files: a console run, interactive
// (answers on standard input) or automatic (settings given to the
// constructor or to Begin). Writes its plot files and the result file into
// the working directory, under the output prefix in the automatic mode.
// Never ends the process: where a file cannot be read or written the run
// prints its message and ends with 1. One run per process at a time.
#ifndef OPTRELL_TULVINSMEM_HH
#define OPTRELL_TULVINSMEM_HH

#include <string>
#include <vector>

class TulvInsMEM {
public:
    TulvInsMEM();
    // Runs at once. Initial model not 1 or 2, or a number of Lorentzians
    // outside 0..10: std::invalid_argument before any file is touched.
    TulvInsMEM(char* spectrumFile, char* resolutionFile, int initialModel, int numLorentz, int* columns,
               double* widths, double* centres, double* intensities, int maxCycles, double constraint,
               char* prefix);
    ~TulvInsMEM() {}

    // The Lorentzians come from the parameter file ($OPTRELL_MEM_PARAM_FILE
    // when set and not empty): 0 after the run, 1 when it ended early.
    int Begin(char* spectrumFile, char* resolutionFile, int initialModel, int numLorentz, int spectrumComments,
              int spectrumEnergyCol, int spectrumIntensityCol, int spectrumErrorCol, int resComments, int resEnergyCol,
              int resIntensityCol, int maxCycles, double constraint, char* prefix);
    int Manual();
    int execute();

    // Result of the run the settings constructor made.
    int GetLastResult() const { return lastResult; }
    float GetRFactor() const { return rFactor; }

    int read_data_spectrum(int* n, float* e, float* s, float* err, char* name);
    int read_data_resolution(int* m, float* er, float* r, char* name);
    void set_column_num(int* column, int* done);
    void graphics_treatment(int n, int m, float* e, float* s, float* er, float* r);
    float* alloc_float(int n);

    void init_mem_proc(int n, int m, float* e, float* s, float* er, float* r, float* model, float* conv);
    void init0_Lorentzian(int n, float* e, float* model);
    void init0_ObservedData(int n, float* src, float* dst);
    int main_mem_proc(int* memMode, int n, int m, float* scratch, float* model, float* conv, float* e, float* s,
                      float* err, float* er, float* r, int nmin, int nmax);
    void memproc(int n, float* e, float* s, float* err, float* oldModel, int m, float* er, float* r,
                 float* newModel);
    void convol(int n, float* e, float* f, int m, float* er, float* r, float* result);
    void spline3(int m, float* x, float* y, int ne, float* v, float* out);
    // 0, or 1 with the refusal printed (fewer than two points, descending x).
    int trap(float* x, float* y, int count, float* area);
    void Thomas(int k, float* a, float* b, float* c, float* d, float* x);

    static const char* const defaultParamFile;

private:
    void setConstants();
    void store(char* spectrumFile, char* resolutionFile, int initialModel, int numLorentz, const int* columns,
               const double* widths, const double* centres, const double* intensities, int maxCycles,
               double constraint, char* prefix);
    std::string outName(const char* name) const;
    // One console line; false at the end of input. Empty lines are refused.
    bool readLine(std::string& line, bool invalidMessage = true);
    std::string askLine(const char* prompt);
    void out(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void writeTable(const std::string& path, int n, const float* x, const float* y, bool& ok) const;

    int capacity;
    int lorentzLimit;
    float pi;
    int lineLength;
    int nameLength;
    float sect;
    float rFactor;
    std::string prefix;
    int mode;
    std::string spectrumName;
    std::string resolutionName;
    std::string outputPrefix;
    int spectrumComments;
    int resComments;
    int spectrumEnergyCol, spectrumIntensityCol, spectrumErrorCol;
    int resEnergyCol, resIntensityCol;
    int initialModel;
    int numLorentz;
    std::vector<float> widths, centres, intensities;
    int maxCycles;
    float constraintParam;
    int lastResult;
};

#endif
