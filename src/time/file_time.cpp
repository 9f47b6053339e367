#include "time/file_time.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
// The range of whole seconds the FAT correction applies to: a 32-bit time_t.
constexpr int64_t kLastCorrectedSecond = 2147483647;

class SystemZone : public TimeZoneSource {
public:
    TimeZoneSnapshot Snapshot() override { return ReadTimeZoneSnapshot(); }
    bool IsDaylightSavingAt(int64_t seconds) override { return ::IsDaylightSavingAt(seconds); }
};

bool IsCorrected(int64_t seconds) {
    return seconds >= 0 && seconds <= kLastCorrectedSecond;
}

int64_t SeasonBiasMicroseconds(TimeZoneSource& zone) {
    return CurrentSeasonBiasSeconds(zone.Snapshot()) * kMicrosecondsPerSecond;
}

// The DaylightBias in microseconds when the zone has daylight saving and it is in effect at the
// given second, else 0.
int64_t DaylightBiasMicrosecondsAt(int64_t seconds, TimeZoneSource& zone) {
    if (!zone.IsDaylightSavingAt(seconds)) return 0;
    const TimeZoneSnapshot snapshot = zone.Snapshot();
    if (!HasDaylightSaving(snapshot)) return 0;
    return snapshot.info.DaylightBias * kMicrosecondsPerMinute;
}

}  // namespace

TimeZoneSource& SystemTimeZone() {
    static SystemZone zone;
    return zone;
}

Time FileTimeToTime(uint64_t fileTime, bool onFat) {
    return FileTimeToTime(fileTime, onFat, SystemTimeZone());
}

Time FileTimeToTime(uint64_t fileTime, bool onFat, TimeZoneSource& zone) {
    const Time t = static_cast<int64_t>(fileTime - kFileTimeOf1970) / 10;
    if (!onFat) return t;
    const Time u = t - SeasonBiasMicroseconds(zone);
    const int64_t seconds = u / kMicrosecondsPerSecond;
    // Outside the corrected range give the reported time back; the bias is read again.
    if (!IsCorrected(seconds)) return u + SeasonBiasMicroseconds(zone);
    return u + DaylightBiasMicrosecondsAt(seconds, zone);
}

bool FileTimeHolds(Time time) {
    constexpr int64_t kEarliest = -static_cast<int64_t>(kFileTimeOf1970 / 10);
    constexpr int64_t kLatest =
        static_cast<int64_t>(0x7FFFFFFFFFFFFFFFull / 10 - kFileTimeOf1970 / 10);
    return time >= kEarliest && time <= kLatest;
}

uint64_t TimeToFileTime(Time time, bool onFat) {
    return TimeToFileTime(time, onFat, SystemTimeZone());
}

uint64_t TimeToFileTime(Time time, bool onFat, TimeZoneSource& zone) {
    if (onFat) {
        const int64_t seconds = time / kMicrosecondsPerSecond;
        if (IsCorrected(seconds)) {
            time -= DaylightBiasMicrosecondsAt(seconds, zone);
            time += SeasonBiasMicroseconds(zone);
        }
    }
    return (static_cast<uint64_t>(time) + kFileTimeOf1970 / 10) * 10;
}
