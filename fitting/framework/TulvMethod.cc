/*
 * Defines the constants that pair a methodID with a display name and a short symbol. They hold
 * strings built during static initialization, so static initializers in other source files must
 * not count on them being ready.
 */
#include "fitting/framework/TulvMethod.hh"

const TulvMethodType UNKNOWN_METHOD_TYPE = {UNKNOWN_METHOD_ID, "unkown", "unknown"};
const TulvMethodType BSPLINE = {BSPLINE_ID, "B spline", "BS"};
const TulvMethodType MOVING_AVERAGE = {MOVING_AVERAGE_ID, "Moving Average", "MA"};
const TulvMethodType LEVMAR = {LEVMAR_ID, "Levmar", "LM"};
const TulvMethodType NEW_LEVMAR = {NEW_LEVMAR_ID, "New Levmar", "NLM"};
const TulvMethodType MULTIDATA_LEVMAR = {MULTIDATA_LEVMAR_ID, "Multi Data Levmar", "MDLM"};
const TulvMethodType CONVOLUTION_BY_FFT = {CONVOLUTION_BY_FFT_ID, "Convolution By FFT", "CONVFFT"};
const TulvMethodType DECONVOLUTION_BY_FFT = {DECONVOLUTION_BY_FFT_ID, "Deconvolution By FFT", "DECONVFFT"};
const TulvMethodType EQUAL_SPACING = {EQUAL_SPACING_ID, "Equal Spacing", "ES"};
