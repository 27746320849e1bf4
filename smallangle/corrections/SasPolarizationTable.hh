// The polarisation table shared by the incident-spectrum, P0 and 3He
// corrections: a text file of "lambda, P, third[, ...]" lines, read into two
// columns that each correction object owns, and its linear lookup.
#ifndef SANSRED_SASPOLARIZATIONTABLE_HH
#define SANSRED_SASPOLARIZATIONTABLE_HH

#include "core/ElementContainerMatrix.hh"

#include <istream>
#include <string>
#include <vector>

// Finds the file through the parameter-file search and reads it into
// (lambda, pol); the prefix heads the two error messages. False (table
// unchanged) when the file is not found or cannot be opened.
bool SasSetPolarizationTable(const std::string& prefix, const std::string& fileName, std::vector<Double>& lambda,
                             std::vector<Double>& pol);
// The line rules alone, from any stream: both columns are cleared first.
void SasReadPolarizationLines(std::istream& in, std::vector<Double>& lambda, std::vector<Double>& pol);
// Linear interpolation inside the table; 0 outside it, for a one-row table
// and for NaN.
Double SasPolarizationAt(const std::vector<Double>& lambda, const std::vector<Double>& pol, Double x);
// The lookup at every "Lamb" value of the matrix's first pixel; empty when
// that pixel or its "Lamb" is missing.
std::vector<Double> SasPolarizationVector(ElementContainerMatrix* ecm, const std::vector<Double>& lambda,
                                          const std::vector<Double>& pol);
// The matrix's first pixel, or NULL.
ElementContainer* SasFirstPixel(ElementContainerMatrix* ecm);
// True when both matrices have the same arrays and pixels and every pixel's
// Y and E vectors have the same lengths in both.
bool SasSameStructure(ElementContainerMatrix* a, ElementContainerMatrix* b);

#endif
