// DataAppender: a receiver that appends into another receiver that stays open. Its own Start and
// Finish never reach the target, so a producer can run whole start-receive-finish cycles into
// the middle of a longer stream.
#pragma once

#include "base/data_receiver.h"

class DataAppender : public DataReceiver {
public:
    // Stores the target (not owned) and returns the appender, ready to be passed on as a sink.
    DataAppender& SetTarget(DataReceiver& target) {
        target_ = &target;
        return *this;
    }
    void Start() override {}
    // Forwards to the target's Receive. The target must have been set.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    void Finish() override {}

private:
    DataReceiver* target_ = nullptr;
};
