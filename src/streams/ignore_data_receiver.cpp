/*
 * Discards a stream through one shared, stateless receiver, built on first use.
 */
#include "streams/ignore_data_receiver.h"

IgnoreDataReceiver& IgnoreDataReceiver::Instance() {
    static IgnoreDataReceiver instance;
    return instance;
}
