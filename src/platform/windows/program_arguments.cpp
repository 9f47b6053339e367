/*
 * Returns the program's arguments, without its name, as UTF-8 made from the wide command line,
 * falling back to argv when that cannot be split.
 */
#include "platform/program_arguments.h"

// windows.h (through win32.h) goes first.
// clang-format off
#include "platform/win32.h"
#include <shellapi.h>
// clang-format on

std::vector<std::string> ProgramArgumentsUtf8(int argc, const char* const* argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // The size includes the terminator. An argument that cannot be converted becomes an empty
        // string, so those after it keep their positions.
        std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        }
        text.resize(text.size() - 1);  // the terminator
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}
