// Comparing values as values, in one place for every part of the program that must: the transfer
// deciding whether a destination row carries a source row's key, and the Access engine applying a
// WHERE to rows it reads itself. Numbers compare as numbers whatever their type (an integer 7 and a
// decimal 7.00 are equal; exact decimals compare digit by digit, so no rounding can make two
// different amounts equal; a double compares as a double), dates compare as instants.
#pragma once

#include "dbaccess/Value.h"

#include <optional>
#include <string>

namespace dbaccess {

struct Number {
    bool isDouble = false;
    double real = 0;
    std::string exact;  // canonical decimal text when not a double
};

// The number a value holds: integers, exact decimals and doubles; a boolean as Access stores it
// (true is -1) only when `booleans` is set. Anything else has none.
std::optional<Number> numberOf(const Value& v, bool booleans = false);

// -1, 0 or 1.
int compareNumbers(const Number& a, const Number& b);
int compareDecimalTexts(const std::string& a, const std::string& b);
int compareDateTimes(const DateTime& a, const DateTime& b);

}  // namespace dbaccess
