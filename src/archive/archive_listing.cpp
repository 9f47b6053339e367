#include "archive/archive_listing.h"

#include <cinttypes>
#include <cstdio>

#include "archive/record_walk.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "text/display_escape.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

namespace {

// "\?" keeps "??-" from reading as a trigraph.
constexpr char kUnreadableTime[] = "???\?-?\?-?? ??:??:??";

// The stored time as UTC text, or the unreadable placeholder.
void FormatUtcTime(ConstByteRange text, char (&out)[32]) {
    std::snprintf(out, sizeof out, "%s", kUnreadableTime);
    CalendarTime utc;
    try {
        const Time time = TimeFromCalendarTime(ParseTimeText(text));
        // The earliest and latest instants a four-digit year can show.
        constexpr Time kFirst = -static_cast<Time>(kDayNumberOf1970) * 86400 * 1000000;
        constexpr Time kEnd = kFirst + Time{3652425} * 86400 * 1000000;
        if (time < kFirst || time >= kEnd) return;
        utc = CalendarTimeFromTime(time, TimeZone{});
    } catch (...) {
        return;
    }
    std::snprintf(out, sizeof out, "%04u-%02u-%02u %02u:%02u:%02u",
                  static_cast<unsigned>(utc.date.year), static_cast<unsigned>(utc.date.month),
                  static_cast<unsigned>(utc.date.day), static_cast<unsigned>(utc.timeOfDay.hour),
                  static_cast<unsigned>(utc.timeOfDay.minute),
                  static_cast<unsigned>(utc.timeOfDay.second));
}

}  // namespace

ByteString ListingLine(const RecordHeader& header) {
    char time[32];
    FormatUtcTime(header.TimeText(), time);
    char length[32] = "";
    if (!header.IsDirectory()) std::snprintf(length, sizeof length, "%" PRIu64, header.length);
    char head[80];
    std::snprintf(head, sizeof head, "%s  %14s  ", time, length);
    ByteString line(head);
    line.Append(EscapeForDisplay(header.name.Range(), true).Range());
    line.Append('\n');
    return line;
}

ByteString ListingSummary(uint64_t files, uint64_t folders, uint64_t bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 " files, %" PRIu64 " folders, %" PRIu64 " bytes\n",
                  files, folders, bytes);
    return ByteString(text);
}

namespace {

class Listing : public EntryVisitor {
public:
    explicit Listing(DataWriter& out) : out(out) {}

    void Folder(const RecordHeader& header) override {
        Line(header);
        ++folders;
    }
    void File(const RecordHeader& header, RecordSource& source) override {
        Line(header);
        ++files;
        bytes += header.length;
        source.SkipData(header);
    }
    void Summary() {
        const ByteString summary = ListingSummary(files, folders, bytes);
        out.Write(summary.Begin(), summary.End());
    }

private:
    void Line(const RecordHeader& header) {
        const ByteString line = ListingLine(header);
        out.Write(line.Begin(), line.End());
    }

    DataWriter& out;
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytes = 0;
};

}  // namespace

void ListArchive(const FileLocation& archive, DataWriter& out, const ArchiveOptions& options) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    ListRecords(reader, out, options);
    file.Close();
}

void ListRecords(DataReader& reader, DataWriter& out, const ArchiveOptions& options) {
    RecordSource source(reader, 0, options.streams, options.progress);
    Listing listing(out);
    WalkRecords(source, options, listing);
    listing.Summary();
}
