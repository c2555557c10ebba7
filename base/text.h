#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Turns text into the one-byte-per-character form of our pages and settings
// file: Windows-1252, which is what an iso-8859-1 declaration means to a
// browser. Valid UTF-8 is decoded; a character that Windows-1252 lacks becomes
// a numeric character reference. A byte that is not part of valid UTF-8 is
// taken as the Windows-1252 character it already is, so a name written by an
// old Latin-1 system still shows as it was meant.
std::string ToCp1252(std::string_view text);

// Windows-1252 bytes to UTF-8. Bytes that Windows-1252 leaves undefined map to
// the C1 control of the same value, so nothing is lost.
std::string Cp1252ToUtf8(std::string_view bytes);

// A name or path made fit for a message line: valid UTF-8 stays, control
// characters and bytes that are not UTF-8 are shown as \n, \t or \xNN.
std::string Printable(std::string_view bytes);

// Decodes one UTF-8 character at `pos`. Returns its code point and sets `len`,
// or returns -1 with `len` 1 when the byte there does not start a valid one.
int32_t DecodeUtf8(std::string_view text, size_t pos, size_t& len);

// ASCII-only lower case; other bytes pass through unchanged.
char AsciiLower(char c);

}  // namespace base
