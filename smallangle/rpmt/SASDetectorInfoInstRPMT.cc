/*
 * Gives a fresh sas/rpmt record its default channel layout, pulse-height windows, zero shifts and
 * zero gravity parameter, and prints these fields with labels.
 */
#include "smallangle/rpmt/SASDetectorInfoInstRPMT.hh"

#include <iostream>

// A record that no file has filled therefore holds definite values, e.g. 128 to 1024 for both
// pulse-height windows.
SASDetectorInfoInstRPMT::SASDetectorInfoInstRPMT()
    : VelkarisDetectorInfoInstInfo(),
      numOfLines(1024),
      binWidth(2),
      sizeXch(304),
      sizeYch(304),
      XchShift(0),
      YchShift(0),
      PHRangeX(128, 1024),
      PHRangeY(128, 1024),
      incidentGravityParam(0.0) {}

// Base-class fields are not printed here.
void SASDetectorInfoInstRPMT::Dump() {
    std::cout << "numOfLines = " << numOfLines << std::endl;
    std::cout << "binWidth = " << binWidth << std::endl;
    std::cout << "sizeXch = " << sizeXch << std::endl;
    std::cout << "sizeYch = " << sizeYch << std::endl;
    std::cout << "XchShift = " << XchShift << std::endl;
    std::cout << "YchShift = " << YchShift << std::endl;
    std::cout << "PulseHeight Range for X = " << PHRangeX.first << " - " << PHRangeX.second << std::endl;
    std::cout << "PulseHeight Range for Y = " << PHRangeY.first << " - " << PHRangeY.second << std::endl;
    std::cout << "incidentGravityParam = " << incidentGravityParam << std::endl;
}
