// MemorySink: a DataReceiver that collects everything into a string and counts its Start and
// Finish calls, for tests.
#pragma once

#include <string>

#include "base/data_receiver.h"

class MemorySink : public DataReceiver {
public:
    void Start() override { ++starts; }
    void Receive(const uint8_t* begin, const uint8_t* end) override {
        if (begin < end) data.append(reinterpret_cast<const char*>(begin), end - begin);
        ++receives;
    }
    void Finish() override { ++finishes; }

    std::string data;
    int starts = 0;
    int receives = 0;
    int finishes = 0;
};
