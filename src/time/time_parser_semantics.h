// The semantic side of the time text parser: values pushed by the parser's tokens and actions
// called when rules are reduced. TimeAutomaton collects date, time of day and zone from them.
#pragma once

#include <cstdint>

#include "base/debuggable_exception.h"
#include "time/calendar.h"

// A seventh value pushed without a reduction in between.
QZ_DECLARE_EXCEPTION(StackFull, DebuggableException);

// "top" is the value pushed last, "second" the one before, "third" the one before that.
class TimeRPNSemantics {
public:
    virtual ~TimeRPNSemantics() = default;
    virtual void Reset() {}
    virtual void PushValue(int32_t value) = 0;
    virtual void AddNineteenHundred() = 0;
    virtual void SetDate() = 0;
    virtual void CheckDayOfWeek() = 0;
    virtual void SetTimeOfDayWithSeconds() = 0;
    virtual void SetTimeOfDay() = 0;
    virtual void SetZoneOffset() = 0;
    virtual void SetZoneEast() = 0;
    virtual void SetZoneWest() = 0;
    virtual void SetMarkedZoneOffset() = 0;
};

class TimeAutomaton : public TimeRPNSemantics {
public:
    static constexpr int kValueStackSize = 6;

    // Empties the value stack and the flags; date, time of day and zone keep their values.
    void Reset() override;
    // Raises StackFull for a seventh value.
    void PushValue(int32_t value) override;
    // top += 1900.
    void AddNineteenHundred() override;
    // date = (day: third, month: second, year: top); pops 3.
    void SetDate() override;
    // Whether the date falls on the weekday top (0 Sunday); pops 1.
    void CheckDayOfWeek() override;
    // hour = third, minute = second, second = top; pops 3.
    void SetTimeOfDayWithSeconds() override;
    // hour = second, minute = top, second = 0; pops 2.
    void SetTimeOfDay() override;
    // The zone offset is top seconds; pops 1.
    void SetZoneOffset() override;
    // top is hhmm east of UTC, the digits not range-checked (+0099 is 99 minutes); pops 1.
    void SetZoneEast() override;
    // top is hhmm west of UTC; pops 1.
    void SetZoneWest() override;
    // As SetZoneOffset, marking the zone.
    void SetMarkedZoneOffset() override;

    const Date& GetDate() const { return date; }
    const TimeOfDay& GetTimeOfDay() const { return timeOfDay; }
    const TimeZone& GetZone() const { return zone; }
    bool IsZoneSet() const { return zoneSet; }
    bool IsZoneMarked() const { return zoneMarked; }
    bool DayOfWeekMatches() const { return dayOfWeekMatches; }

private:
    // Values below the bottom of the stack read as 0 and popping stops at the bottom, so a
    // misbehaving caller cannot reach outside the stack.
    int32_t& Value(int fromTop);
    void Drop(int count);
    void SetZoneSeconds(int64_t seconds);

    int32_t valueStack[kValueStackSize]{};
    int valueCount = 0;
    int32_t outside = 0;
    Date date;
    TimeOfDay timeOfDay;
    TimeZone zone;
    bool zoneSet = false;
    bool zoneMarked = false;
    bool dayOfWeekMatches = true;
};
