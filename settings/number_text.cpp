/*
 * Turns box texts into numbers and numbers into box texts for the settings code. LeadingNumber
 * reads loosely: it drops blanks anywhere and gives 0 where no number starts. ReadDecimal and
 * ReadPlainNumber accept only a text that is wholly one decimal number. All of them convert digits
 * in the "C" format through CStrtod, so the desktop locale cannot change what "." means.
 * GeneralNumber and SignBlank go the other way and write a double or an int as text.
 */
#include "settings/number_text.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace settings {
namespace {

// Only space, tab and line feed are dropped by LeadingNumber; a carriage return stays in the text
// and ends the number where it stands.
bool Ignored(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Any base other than 16 or 8 is treated as decimal.
bool IsDigitIn(char c, int base) {
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  if (base == 8) return c >= '0' && c <= '7';
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Meant for a character IsDigitIn has already accepted: '0' to '9' give their value, a letter
// counts from 10 upward, so 'F' or 'f' gives 15.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Reads a plain ASCII number with "." whatever LC_NUMERIC says: a desktop
// toolkit sets the C library's locale from the environment at start.
double CStrtod(const std::string& number) {
  // Built once on the first call and kept for the whole process; strtod_l then reads with this
  // locale instead of the global one.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return ::strtod_l(number.c_str(), nullptr, c_locale);
}

// The blanks ReadDecimal trims at either end; unlike Ignored, these include CR, vertical tab and
// form feed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

double LeadingNumber(std::string_view text) {
  // The ignored characters may stand anywhere, even inside the digits ("1 2"
  // is 12), so they go first.
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!Ignored(c)) s.push_back(c);
  }

  // "&H1F" gives 31. Digits are taken up to the first one outside the base, so "&H1G" gives 1 and
  // "&Hz" gives 0. Any other letter after "&" gives 0.
  if (s.size() >= 2 && s[0] == '&') {
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
    const int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    if (base == 0) return 0;
    double value = 0;
    for (size_t i = 2; i < s.size() && IsDigitIn(s[i], base); ++i) value = value * base + DigitValue(s[i]);
    return value;
  }

  // The longest beginning that is a decimal number: sign, digits, point,
  // digits, then an exponent only when it has digits of its own.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // A sign or a point with no digit, such as "-." or "+", is no number and reads as 0.
  if (digits == 0) return 0;
  size_t end = i;
  // An exponent counts only when it has digits of its own: "2e" and "2e+" read as 2, and "2e3"
  // reads as 2000.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t exponent_start = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j > exponent_start) end = j;
  }
  // Only the matched beginning is handed over, so strtod_l never sees the text that follows the
  // number.
  return CStrtod(s.substr(0, end));
}

std::string GeneralNumber(double value, std::string_view decimal_separator) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return "0";  // also minus zero
  char buffer[64];
  // Fifteen significant digits in general form: 0.1 gives "0.1" and 1e20 gives "1e+20" before the
  // rewrite below.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  // The general form writes its exponent as E+20 or E-07.
  if (const size_t e = text.find('e'); e != std::string::npos) {
    // to_chars writes a lower-case e; the general form shows an upper-case one.
    text[e] = 'E';
    if (text.size() - e == 3) text.insert(e + 2, "0");
  }
  const size_t point = text.find('.');
  // Only the one point is replaced, so with "," as separator 2.5 becomes "2,5".
  if (point != std::string::npos) text.replace(point, 1, decimal_separator);
  return text;
}

std::string SignBlank(int value) {
  // 5 gives " 5", 0 gives " 0", and -5 gives "-5".
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::optional<double> ReadDecimal(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // A text made only of blanks is no number.
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  size_t i = 0;
  // s is not empty at this point, so s[0] can be read without a bound check.
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // A digit is needed before or after the point: ".5" and "5." pass, while "." does not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exponent_digits = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++exponent_digits;
    // Unlike LeadingNumber, an "e" with no exponent digits rejects the whole text.
    if (exponent_digits == 0) return std::nullopt;
    i = j;
  }
  // Anything left after the number, such as "12px", rejects the text.
  if (i != s.size()) return std::nullopt;
  return CStrtod(s);
}

std::optional<double> ReadPlainNumber(std::string_view text) {
  const std::optional<double> value = ReadDecimal(text);
  // An exponent out of range gives an infinity from ReadDecimal and is refused here, so this
  // reader only hands back finite values.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace settings
