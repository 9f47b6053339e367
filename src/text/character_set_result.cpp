#include "text/character_set_result.h"

#include <typeinfo>
#include <utility>

#include "platform/win32.h"
#include "text/fixed_text.h"

namespace {

std::string Decimal(uint32_t value) {
    return DecimalText(value).CString();
}

// ICU's names for the statuses a converter can report; ICU itself is not linked.
struct StatusName {
    int32_t status;
    const char* name;
};
constexpr StatusName kStatusNames[] = {
    {-128, "U_USING_FALLBACK_WARNING"},
    {-127, "U_USING_DEFAULT_WARNING"},
    {-126, "U_SAFECLONE_ALLOCATED_WARNING"},
    {-125, "U_STATE_OLD_WARNING"},
    {-124, "U_STRING_NOT_TERMINATED_WARNING"},
    {-123, "U_SORT_KEY_TOO_SHORT_WARNING"},
    {-122, "U_AMBIGUOUS_ALIAS_WARNING"},
    {-121, "U_DIFFERENT_UCA_VERSION"},
    {0, "U_ZERO_ERROR"},
    {1, "U_ILLEGAL_ARGUMENT_ERROR"},
    {2, "U_MISSING_RESOURCE_ERROR"},
    {3, "U_INVALID_FORMAT_ERROR"},
    {4, "U_FILE_ACCESS_ERROR"},
    {5, "U_INTERNAL_PROGRAM_ERROR"},
    {6, "U_MESSAGE_PARSE_ERROR"},
    {7, "U_MEMORY_ALLOCATION_ERROR"},
    {8, "U_INDEX_OUTOFBOUNDS_ERROR"},
    {9, "U_PARSE_ERROR"},
    {10, "U_INVALID_CHAR_FOUND"},
    {11, "U_TRUNCATED_CHAR_FOUND"},
    {12, "U_ILLEGAL_CHAR_FOUND"},
    {13, "U_INVALID_TABLE_FORMAT"},
    {14, "U_INVALID_TABLE_FILE"},
    {15, "U_BUFFER_OVERFLOW_ERROR"},
    {16, "U_UNSUPPORTED_ERROR"},
};

}  // namespace

ICUResult::ICUResult(int32_t status, const char* operation)
    : status(status), operation(operation != nullptr ? operation : "") {}

const char* ICUResult::what() const noexcept {
    try {
        whatCache = Description();
        return whatCache.c_str();
    } catch (...) {
        return TypeName(typeid(*this));
    }
}

ConstByteRange ICUResult::Message() const noexcept {
    return CStringRange(what());
}

bool ICUResult::IsSuccess() const {
    return status <= 0;
}

uint32_t ICUResult::ErrorCode() const {
    return static_cast<uint32_t>(status);
}

std::string ICUResult::ErrorName() const {
    for (const StatusName& entry : kStatusNames) {
        if (entry.status == status) return entry.name;
    }
    return "[BOGUS UErrorCode]";
}

std::string ICUResult::Description() const {
    std::string text = "UErrorCode=";
    text.append(Decimal(ErrorCode())).append(" [").append(ErrorName()).append("]");
    if (!operation.empty()) text.append(" in ").append(operation);
    return text;
}

CharacterSetResult::CharacterSetResult(int32_t status, const char* operation,
                                       std::string characterSet, std::string sample)
    : ICUResult(status, operation),
      characterSet(std::move(characterSet)),
      sample(std::move(sample)) {}

const char* CharacterSetResult::what() const noexcept {
    try {
        whatCache = Description();
        return whatCache.c_str();
    } catch (...) {
        return TypeName(typeid(*this));
    }
}

std::string CharacterSetResult::Description() const {
    std::string text = "CharacterSetResult:";
    if (!characterSet.empty()) text.append(" ").append(characterSet).append(":");
    text.append(" ").append(ICUResult::Description());
    if (!sample.empty()) text.append(" [\"").append(sample).append("\"]");
    return text;
}

WindowsCharacterSetResult::WindowsCharacterSetResult(uint32_t windowsError, const char* operation)
    : CharacterSetResult(0, operation, std::string(), std::string()), windowsError(windowsError) {}

bool WindowsCharacterSetResult::IsSuccess() const {
    return windowsError == 0;
}

uint32_t WindowsCharacterSetResult::ErrorCode() const {
    return windowsError;
}

std::string WindowsCharacterSetResult::ErrorName() const {
    // Owns the buffer the system allocates; a failed release is ignored.
    struct SystemBuffer {
        LPSTR text = nullptr;
        ~SystemBuffer() {
            if (text != nullptr) LocalFree(text);
        }
    } buffer;
    constexpr DWORD kEnglishUnitedStates = 1033;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, windowsError, kEnglishUnitedStates, reinterpret_cast<LPSTR>(&buffer.text), 0,
        nullptr);
    if (length == 0 || buffer.text == nullptr) return std::string();
    std::string text(buffer.text, length);
    const size_t lineEnd = text.rfind("\r\n");
    if (lineEnd != std::string::npos) text.erase(lineEnd);
    return text;
}

std::string WindowsCharacterSetResult::Description() const {
    std::string text = "WindowsCharacterSetResult:";
    if (!CharacterSet().empty()) text.append(" ").append(CharacterSet()).append(":");
    text.append(" Error ").append(Decimal(windowsError)).append(" (").append(ErrorName());
    text.append(")");
    if (!Operation().empty()) text.append(" in ").append(Operation());
    return text;
}
