// Reads a raw binary array file (values of T back to back, no header) into
// memory, reversing every value's bytes when the file was written on a host
// of the other byte order. The suite uses T = Double.
//
// Byte-order argument: "Swap" always swaps; "big" and "little" name the
// file's byte order and swap when the host's is the other one; any other
// text ("None", "NoSwap", ...) reads values as stored.
#ifndef KOLTA_NEUTRONREADBINARYDATA_HH
#define KOLTA_NEUTRONREADBINARYDATA_HH

#include "core/CollectArchitecture.hh"
#include "core/KoltaTypes.hh"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

template <typename T>
class NeutronReadBinaryData {
public:
    explicit NeutronReadBinaryData(std::string mode);
    ~NeutronReadBinaryData() {}

    // Replaces the array Buffer holds (array delete when not null) by a new
    // one with the file's values and gives their number. On failure Buffer
    // gets a new array of one zero and the result is 0.
    UInt8 ReadData(std::string FileName, T*& Buffer);
    // The file's values; empty on failure.
    std::vector<T> ReadData(std::string FileName);

    Int4 PutSwapMode() const { return _SwapMode; }

private:
    static void _SwapBytes(T* v, UInt8 n);
    static void _FailureEnding(T*& Buffer);

    Int4 _SwapMode;
};

template <typename T>
NeutronReadBinaryData<T>::NeutronReadBinaryData(std::string mode) : _SwapMode(0) {
    if (mode == "Swap") {
        _SwapMode = 1;
    } else if (mode == "big" || mode == "little") {
        CollectArchitecture arch;
        std::string host = arch.PutEndian();
        _SwapMode = (mode == "big" && host == "little") || (mode == "little" && host == "big") ? 1 : 0;
    }
}

template <typename T>
void NeutronReadBinaryData<T>::_FailureEnding(T*& Buffer) {
    delete[] Buffer;
    Buffer = new T[1]();
}

template <typename T>
void NeutronReadBinaryData<T>::_SwapBytes(T* v, UInt8 n) {
    for (UInt8 i = 0; i < n; ++i) {
        unsigned char* b = reinterpret_cast<unsigned char*>(v + i);
        std::reverse(b, b + sizeof(T));
    }
}

template <typename T>
UInt8 NeutronReadBinaryData<T>::ReadData(std::string FileName, T*& Buffer) {
    static const char* const name = "NeutronReadBinaryData::ReadData( Char, T ** )";
    struct stat st;
    if (::stat(FileName.c_str(), &st) != 0) {
        std::cout << name << std::endl;
        std::cout << "The size of the target file cannot be obtained." << std::endl;
        std::cout << "Please check the existence of the data file." << std::endl;
        _FailureEnding(Buffer);
        return 0;
    }
    const UInt8 size = static_cast<UInt8>(st.st_size);
    if (size % sizeof(T) != 0) {
        std::cout << name << std::endl;
        std::cout << "Your target file of " << FileName << " may be broken. "
                  << "Check its data type and file size !" << std::endl;
        _FailureEnding(Buffer);
        return 0;
    }
    if (size == 0) {
        std::cout << name << std::endl;
        std::cout << "The size of " << FileName << " is zero." << std::endl;
        _FailureEnding(Buffer);
        return 0;
    }
    const UInt8 n = size / sizeof(T);
    // A directory has a size too but no values to read.
    std::FILE* fp = S_ISDIR(st.st_mode) ? NULL : std::fopen(FileName.c_str(), "r");
    T* data = fp == NULL ? NULL : new (std::nothrow) T[n]();  // zeros past a short read
    if (data == NULL) {
        if (fp != NULL) std::fclose(fp);
        std::cout << "Can not open input file." << std::endl;
        _FailureEnding(Buffer);
        return 0;
    }
    delete[] Buffer;
    Buffer = data;
    if (std::fread(Buffer, sizeof(T), n, fp) < n) std::cout << "Can not read input file." << std::endl;
    std::fclose(fp);
    if (_SwapMode == 1) _SwapBytes(Buffer, n);
    return n;
}

template <typename T>
std::vector<T> NeutronReadBinaryData<T>::ReadData(std::string FileName) {
    T* buf = NULL;
    UInt8 n = ReadData(FileName, buf);
    std::vector<T> out(buf, buf + n);
    delete[] buf;
    return out;
}

#endif
