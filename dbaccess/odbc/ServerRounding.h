// Values made to fit a SQL Server column the way SQL Server itself would make them fit. Given a
// decimal with more fraction digits than the column keeps, or a time with a finer fraction of a
// second, SQL Server rounds (half away from zero, carrying into the seconds, minutes, … and the
// date). The drivers do not: FreeTDS and Microsoft's driver convert a bound value to the
// parameter's declared scale themselves and cut the extra digits. So values bound for a SQL
// Server column are rounded here first, exactly as the server would, and the driver finds
// nothing left to cut.
#pragma once

#include "dbaccess/Value.h"

#include <string>

namespace dbaccess::odbc {

// `text` (a normalised decimal: [-]digits[.digits]) with at most `scale` fraction digits, rounded
// half away from zero; unchanged when it has no more than that.
std::string roundDecimalText(const std::string& text, int scale);

// `value` with its fraction of a second rounded half up to `digits` digits (0–9), the carry going
// into the seconds and on into the date.
DateTime roundFraction(const DateTime& value, int digits);

// `value` as SQL Server's datetime keeps it: the time rounded to the nearest 1/300 s tick (half up,
// carrying into the date), then written in the milliseconds that name that tick (.000, .003,
// .007), which the server reads back as the same tick. Rounding to milliseconds first would round
// twice (12:00:00.0015 would become .002 and then .003, where the server's own conversion gives .000).
DateTime roundToDateTimeTicks(const DateTime& value);

}  // namespace dbaccess::odbc
