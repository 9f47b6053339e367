/*
 * Reads a file or standard input whole into memory, up to 16 MiB. ReadListFile opens the source
 * and ReadAll gathers it piece by piece, holding to the bound even where no size is known ahead.
 */
#include "app/list_file.h"

#include <string>

#include "errors/exception_pl.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "streams/sequential_reader.h"
#include "text/format_text.h"

namespace {

constexpr uint64_t kMostListBytes = 16u << 20;

[[noreturn]] void RefuseLarger(const ByteString& name, const char* kind) {
    const std::string text = std::string("{file}: ") + kind + " of more than 16 MiB\n";
    throw ExceptionPL(FormatText(CStringRange(text.c_str()), {name.Range()}));
}

ByteString ReadAll(DataReader& reader, const ByteString& name, const char* kind) {
    ByteString text;
    uint8_t piece[64 * 1024];
    for (;;) {
        ByteRange room(piece, piece + sizeof piece);
        reader.ReadSome(room);
        // ReadSome moves room.begin past what it stored, so an unmoved begin means the end of the
        // input.
        if (room.begin == piece) break;
        text.Append(ConstByteRange(piece, room.begin));
        // Tested after each piece, so at most 64 KiB too much is held; exactly 16777216 bytes
        // still pass.
        if (text.Length() > kMostListBytes) RefuseLarger(name, kind);
    }
    return text;
}

}  // namespace

ByteString ReadListFile(const ByteString& name, const char* kind) {
    if (EqualBytes(name.Range(), CStringRange("-"))) {
        SequentialReader reader(GetStdHandle(STD_INPUT_HANDLE), FileLocation(name));
        return ReadAll(reader, name, kind);
    }
    const FileLocation location(name);
    WindowsPlatform::FileReadingPath file(location);
    FileReader reader(file, 0);
    if (reader.Size() > kMostListBytes) RefuseLarger(location.Text(), kind);
    ByteString text = ReadAll(reader, location.Text(), kind);
    file.Close();
    return text;
}
