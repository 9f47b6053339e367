// The byte sink interfaces. DataReceiver fixes a three-phase protocol: Start() once, Receive()
// any number of times (empty ranges allowed), Finish() once; a receiver that buffers or
// transforms hands everything on in Finish().
#pragma once

#include "base/byte_range.h"

class DataWriter {
public:
    // Consumes the bytes; returns the writer itself.
    virtual DataWriter& Write(const uint8_t* begin, const uint8_t* end) = 0;

protected:
    ~DataWriter() = default;  // never deleted through this interface
};

class DataReceiver : public DataWriter {
public:
    DataWriter& Write(const uint8_t* begin, const uint8_t* end) override {
        Receive(begin, end);
        return *this;
    }
    virtual ~DataReceiver() = default;
    virtual void Start() = 0;
    virtual void Receive(const uint8_t* begin, const uint8_t* end) = 0;
    virtual void Finish() = 0;
};
