#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The number a text begins with, as the window's couplings read a box:
// blanks, tabs and line feeds are ignored wherever they stand, the decimal
// separator is always ".", "&H" and "&O" start a hexadecimal or octal number.
// A text with no number at its start reads as 0; a number beyond a double's
// range reads as an infinity of its sign. It never fails.
double LeadingNumber(std::string_view text);

// The general number form: a whole number without a decimal point, any other
// value with up to 15 significant digits and `decimal_separator`, very large
// or very small ones in exponent form (1E+20). Minus zero is written as 0.
// A value that is not finite gives an empty text.
std::string GeneralNumber(double value, std::string_view decimal_separator);

// How a scroll bar writes its value into a box: a blank in the sign place of
// a value that is not negative, then the decimal digits.
std::string SignBlank(int value);

// Reads a whole text as one number in the user's number format, blanks before
// and after allowed; gives nothing for any other text. The window supplies
// one that follows the desktop's locale; the core cannot know it.
using StrictReader = std::function<std::optional<double>(std::string_view text)>;

// A text that is wholly one decimal number in the "C" format (sign, digits,
// point, digits, exponent), blanks around it allowed, whatever the C
// library's locale. The value is an infinity where the exponent is beyond a
// double's range.
std::optional<double> ReadDecimal(std::string_view text);

// A strict reader for the "C" number format ("." as decimal separator, no
// thousands separators), for the command line and tests.
std::optional<double> ReadPlainNumber(std::string_view text);

}  // namespace settings
