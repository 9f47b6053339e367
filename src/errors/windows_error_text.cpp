/*
 * Fetches the system's text for a Win32 code as UTF-16, converts it to UTF-8 and trims it.
 * WindowsErrorDescription() puts the code in hexadecimal in front of that text. The system's
 * buffer belongs to a local object, so it is released even when the conversion throws.
 */
#include "errors/windows_error_text.h"

#include <sstream>
#include <string>

#include "text/fixed_text.h"
#include "text/format_text.h"
#include "text/transcode.h"

namespace {

// Owns a buffer FormatMessageW allocated; released whichever way the caller leaves.
class SystemMessageBuffer {
public:
    SystemMessageBuffer() = default;
    SystemMessageBuffer(const SystemMessageBuffer&) = delete;
    SystemMessageBuffer& operator=(const SystemMessageBuffer&) = delete;
    ~SystemMessageBuffer() {
        if (text == nullptr) return;
        try {
            // LocalFree returns null on success. The exception has to be caught inside the
            // destructor, since one leaving it would end the process.
            if (LocalFree(text) != nullptr) throw LocalFreeFailed();
        } catch (const LocalFreeFailed&) {
            // Nothing to do: the text was already copied out.
        }
    }

    LPWSTR text = nullptr;
};

bool IsTrimmed(uint8_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

}  // namespace

ByteString SystemErrorText(uint32_t code, HMODULE module) {
    DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    SystemMessageBuffer buffer;
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<LPWSTR>(&buffer.text), 0, nullptr);
    if (length == 0 || buffer.text == nullptr) {
        std::ostringstream unknown;
        unknown << "unknown error 0x" << std::hex << code;
        const std::string text = unknown.str();
        return ByteString(text.c_str());
    }
    // length counts UTF-16 units without the terminating zero, so the zero is not converted.
    const ByteString text = TranscodeU16ToU8(ConstWideRange(buffer.text, buffer.text + length));
    // Trimming bytewise cannot split a character, because the bytes of a multibyte UTF-8 character
    // are all 0x80 or above. "Denied.\r\n" becomes "Denied.", and text made only of trimmed
    // characters becomes empty.
    const uint8_t* begin = text.Begin();
    const uint8_t* end = text.End();
    while (begin < end && IsTrimmed(*begin)) ++begin;
    while (end > begin && IsTrimmed(end[-1])) --end;
    return ByteString(ConstByteRange(begin, end));
}

ByteString WindowsErrorDescription(uint32_t code) {
    const FixedText<8> hex = HexText(code, 1);
    const ByteString text = SystemErrorText(code, nullptr);
    return FormatText(CStringRange("Windows Error 0x{e}%: {s}"), {hex.Range(), text.Range()});
}
