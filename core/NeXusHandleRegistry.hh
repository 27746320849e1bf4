// Remembers which NeXus handles the file classes have closed, so that a writer
// or reader still holding a copy of such a handle (a wrapper whose owner closed
// the file, or an owner whose wrapper closed it) treats it as gone instead of
// handing freed memory to the NeXus API. A handle leaves the list as soon as
// the file classes open or adopt one at the same address again.
#ifndef KOLTA_NEXUSHANDLEREGISTRY_HH
#define KOLTA_NEXUSHANDLEREGISTRY_HH

#include <hdf5.h>
#include <napi.h>

class NeXusHandleRegistry {
public:
    // Closes the file behind *handle unless it is null or already closed through
    // this registry; *handle is null afterwards. Returns the NeXus status.
    static NXstatus Close(NXhandle* handle);
    // Records a handle that was just opened or given to wrap as live.
    static void Adopt(NXhandle handle);
    // True when the handle is null or was closed through Close.
    static bool IsGone(NXhandle handle);
    // The HDF5 file behind a NeXus handle, found among the files HDF5 holds
    // open by name; negative when there is none.
    static hid_t Hdf5FileOf(NXhandle handle);
};

#endif
