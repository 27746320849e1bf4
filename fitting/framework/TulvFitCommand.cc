/*
 * Guards one command word with a mutex, so that one thread can set it while another polls it.
 */
#include "fitting/framework/TulvFitCommand.hh"

TulvFitCommand::TulvFitCommand() : command(0) { pthread_mutex_init(&mutex, nullptr); }

TulvFitCommand::~TulvFitCommand() { pthread_mutex_destroy(&mutex); }

void TulvFitCommand::set(UInt4 bit) {
    pthread_mutex_lock(&mutex);
    // Assignment, not OR: a new command replaces the previous one.
    command = bit;
    pthread_mutex_unlock(&mutex);
}

Bool TulvFitCommand::check(UInt4 bit) {
    pthread_mutex_lock(&mutex);
    const Bool r = (command & bit) != 0;
    pthread_mutex_unlock(&mutex);
    return r;
}
