#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/map.h"

namespace tuner {

// A value read as a number, or none. Numbers give their value, true and false give
// 1 and 0. A text gives the decimal floating-point number it spells: white space
// around it ignored, optional sign, digits with an optional fraction and exponent,
// full-width digits read as digits, or infinity / inf / nan in any letter case.
// Null, lists, maps, empty texts and anything else (a trailing "%", a decimal
// comma) give none.
std::optional<double> _num(const Map& value);

// What `_num` gives for a text value holding `text`.
std::optional<double> text_number(std::string_view text);

// Fixed-point text with `decimals` digits after the point, rounded from the exact
// double with ties to even, as printf does; -0.04 with one decimal gives "-0.0".
std::string format_fixed(double value, int decimals);

// A decimal literal with an optional sign, read exactly and whatever the process
// locale is (the GUI toolkit sets it from the environment): overflow gives infinity
// and underflow zero, as strtod does in the "C" locale. Anything else gives 0.
double c_strtod(const std::string& text);

// The double nearest to format_fixed(value, decimals): 25.25 with one decimal gives 25.2.
double round_fixed(double value, int decimals);

// The shortest text that reads back as the same double: positional with ".0" on
// whole values for magnitudes from 1e-4 up to 1e16 (25.0, 0.25), exponent form
// outside (1e-05, 1.5e+16), and nan, inf, -inf.
std::string format_shortest(double value);

}  // namespace tuner
