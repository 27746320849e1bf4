// The command word a caller sends to a running fit: continue, suspend or
// stop. At most one bit is set; reading does not clear it.
#ifndef OPTRELL_TULVFITCOMMAND_HH
#define OPTRELL_TULVFITCOMMAND_HH

#include "core/KoltaTypes.hh"

#include <pthread.h>

class TulvFitCommand {
public:
    TulvFitCommand();
    ~TulvFitCommand();
    TulvFitCommand(const TulvFitCommand&) = delete;
    TulvFitCommand& operator=(const TulvFitCommand&) = delete;

    void setContinue() { set(CONTINUE); }
    void setSuspend() { set(SUSPEND); }
    void setStop() { set(STOP); }
    Bool checkContinue() { return check(CONTINUE); }
    Bool checkSuspend() { return check(SUSPEND); }
    Bool checkStop() { return check(STOP); }

private:
    enum { CONTINUE = 1, SUSPEND = 2, STOP = 4 };
    void set(UInt4 bit);
    Bool check(UInt4 bit);

    pthread_mutex_t mutex;
    UInt4 command;
};

#endif
