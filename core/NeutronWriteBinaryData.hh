// Writes a run of numbers of one type to a file as raw bytes in the host's
// byte order: no header, no count, no padding. Holds no state: make one,
// call Write, drop it. The suite uses T = Double and T = UInt4.
#ifndef KOLTA_NEUTRONWRITEBINARYDATA_HH
#define KOLTA_NEUTRONWRITEBINARYDATA_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

template <typename T>
class NeutronWriteBinaryData {
public:
    NeutronWriteBinaryData() {}
    ~NeutronWriteBinaryData() {}

    // Creates or empties FileName, then writes size values of array.
    void Write(T* array, UInt4 size, std::string FileName);
    // The vector's size is taken modulo 2^32, as the array form counts.
    void Write(std::vector<T> v, std::string FileName) {
        Write(v.empty() ? NULL : v.data(), static_cast<UInt4>(v.size()), FileName);
    }
};

template <typename T>
void NeutronWriteBinaryData<T>::Write(T* array, UInt4 size, std::string FileName) {
    std::FILE* fp = std::fopen(FileName.c_str(), "w");
    if (fp == NULL) {
        std::cout << "Can not open the output-file." << std::endl;
        return;
    }
    size_t written = (size == 0 || array == NULL) ? 0 : std::fwrite(array, sizeof(T), size, fp);
    // A failed close loses buffered bytes just as a short write does.
    bool closed = std::fclose(fp) == 0;
    if (written < size || !closed) {
        std::cout << "NeutronWriteBinaryData::Write(T*,UInt4,std::string)" << std::endl;
        std::cout << "Failed to write in std::fwrite(......)" << std::endl;
    }
}

#endif
