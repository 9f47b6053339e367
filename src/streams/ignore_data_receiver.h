// IgnoreDataReceiver: a sink that accepts every byte and drops it.
#pragma once

#include "base/data_receiver.h"

class IgnoreDataReceiver : public DataReceiver {
public:
    void Start() override {}
    void Receive(const uint8_t* /*begin*/, const uint8_t* /*end*/) override {}
    void Finish() override {}

    // The one process-wide instance.
    static IgnoreDataReceiver& Instance();
};
