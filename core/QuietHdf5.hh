#ifndef QUIETHDF5_HH
#define QUIETHDF5_HH

#include <hdf5.h>

// HDF5 prints its error stack for every failing call unless told otherwise;
// the failures a reader meets (a missing data set, an absent file) are
// expected and reported by the reader, so printing is off while one of these
// lives and the caller's setting is restored after it.
class QuietHdf5 {
public:
    QuietHdf5() : _func(NULL), _data(NULL), _saved(H5Eget_auto2(H5E_DEFAULT, &_func, &_data) >= 0) {
        H5Eset_auto2(H5E_DEFAULT, NULL, NULL);
    }
    ~QuietHdf5() {
        if (_saved) H5Eset_auto2(H5E_DEFAULT, _func, _data);
    }
    QuietHdf5(const QuietHdf5&) = delete;
    QuietHdf5& operator=(const QuietHdf5&) = delete;

private:
    H5E_auto2_t _func;
    void* _data;
    bool _saved;
};

#endif
