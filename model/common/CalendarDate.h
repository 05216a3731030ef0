#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallymere
{

// Calendar days of the proleptic Gregorian calendar, counted from
// 1970-01-01 (day 0), so that the days between two dates are a subtraction.
// Nothing here throws but std::bad_alloc.

// The day of an ISO date `yyyy-mm-dd`, optionally followed by a blank or a
// `T` and a time `hh:mm` or `hh:mm:ss` (checked, then dropped: contests of
// one day keep their order in the table). None when the text is not such a
// date or names a day the calendar does not have (2023-02-29).
std::optional<int> ParseIsoDay(std::string_view text);

// The ISO date `yyyy-mm-dd` of a day.
std::string IsoDate(int day);

} // namespace tallymere
