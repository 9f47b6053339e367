// ConsoleText: text for a person on standard output or standard error. On a console it is written
// as the characters it holds (WriteConsoleW), elsewhere as its UTF-8 bytes through the C runtime,
// in order with everything else printed there.
#pragma once

#include "base/data_receiver.h"
#include "platform/win32.h"

class ConsoleText : public DataWriter {
public:
    // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit ConsoleText(DWORD which);

    bool IsConsole() const { return console; }
    // The width of the console window in columns; 0 when unknown or not a console.
    unsigned Columns() const;
    // Writes UTF-8 text; raises FileIOError with the system's code when the console refuses it
    // or the C runtime cannot write what it holds for the stream.
    DataWriter& Write(const uint8_t* begin, const uint8_t* end) override;
    // Writes out what the C runtime still holds for the stream; raises FileIOError as Write.
    void Flush();

private:
    DWORD which;
    HANDLE handle;
    bool console;
};
