// The exceptions of a failed character-set conversion. ICUResult carries a status in the ICU
// convention (0 success, negative warnings, positive errors); WindowsCharacterSetResult, the only
// one the system raises, carries the Win32 error of a failed strict transcoding instead.
#pragma once

#include <cstdint>
#include <string>

#include "base/debuggable_exception.h"

class ICUResult : public DebuggableException {
public:
    // operation: names the failed operation; null means empty.
    ICUResult(int32_t status, const char* operation);

    // Description(), or the type name if composing it throws. Never throws.
    const char* what() const noexcept override;
    // The bytes of what().
    ConstByteRange Message() const noexcept override;
    virtual bool IsSuccess() const;
    // The status as an unsigned 32-bit value.
    virtual uint32_t ErrorCode() const;
    // The ICU name of the status, such as "U_ZERO_ERROR".
    virtual std::string ErrorName() const;
    // "UErrorCode=<code> [<name>]", then " in <operation>" when there is one.
    virtual std::string Description() const;

    const std::string& Operation() const { return operation; }

private:
    int32_t status;
    std::string operation;
    mutable std::string whatCache;
};

class CharacterSetResult : public ICUResult {
public:
    CharacterSetResult(int32_t status, const char* operation, std::string characterSet,
                       std::string sample);

    const char* what() const noexcept override;
    // "CharacterSetResult:[ <set>:] <ICUResult description>[ [\"<sample>\"]]".
    std::string Description() const override;

    const std::string& CharacterSet() const { return characterSet; }
    const std::string& Sample() const { return sample; }

private:
    std::string characterSet;
    std::string sample;
    mutable std::string whatCache;
};

class WindowsCharacterSetResult : public CharacterSetResult {
public:
    WindowsCharacterSetResult(uint32_t windowsError, const char* operation);

    bool IsSuccess() const override;
    uint32_t ErrorCode() const override;
    // The system's English text for the Win32 code, cut at its last "\r\n"; empty when the system
    // has no text for it.
    std::string ErrorName() const override;
    // "WindowsCharacterSetResult:[ <set>:] Error <code> (<name>)[ in <operation>]".
    std::string Description() const override;

private:
    uint32_t windowsError;
};
