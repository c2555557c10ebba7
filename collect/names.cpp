/*
 * Sorts file names in natural order and matches them against the pattern box's text.
 * MatchesPatterns cuts the text at each ";" or ",", trims blanks from each piece, skips empty
 * pieces, and tests the name against each remaining piece with GlobMatch. GlobMatch walks name and
 * pattern together and remembers only the last star, so a mismatch retries from that star one
 * character further on. NaturalLess compares without regard to ASCII case and compares each digit
 * run by its value.
 */
#include "collect/names.h"

#include <vector>

#include "base/text.h"

namespace collect {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 character at `pos`, or 1 for a byte that starts none.
size_t CharLength(std::string_view s, size_t pos) {
  size_t len;
  // Only the length that DecodeUtf8 writes into `len` is used.
  base::DecodeUtf8(s, pos, len);
  return len;
}

// Glob match with "*" and "?", iterative with one backtrack point, so a
// pattern full of stars cannot take exponential time.
bool GlobMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && base::AsciiLower(pattern[p]) == base::AsciiLower(name[n])) {
      ++p;
      ++n;
    } else if (star_p != std::string_view::npos) {
      // The last star takes one more name character and matching resumes just past it. For name
      // "abc" and pattern "a*c", 'c' first meets 'b' and fails. The star then takes 'b', and 'c'
      // meets 'c'.
      p = star_p + 1;
      star_n += CharLength(name, star_n);
      n = star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      const size_t la = ie - is, lb = je - js;
      // A longer run without leading zeros is the larger number: in img2 and img10 the runs have
      // lengths 1 and 2.
      if (la != lb) return la < lb;
      if (const int c = a.substr(is, la).compare(b.substr(js, lb)); c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    const char ca = base::AsciiLower(a[i]), cb = base::AsciiLower(b[j]);
    // Compared unsigned, so bytes above 0x7F sort after ASCII.
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Falls back to bytes when nothing else differs. For "img02" and "img2", '0' sorts before '2',
  // so "img02" comes first.
  return a < b;
}

bool MatchesPatterns(std::string_view name, std::string_view patterns) {
  size_t start = 0;
  // The <= lets the empty piece after a trailing separator be visited. The loop stops once start
  // passes the end.
  while (start <= patterns.size()) {
    size_t end = patterns.find_first_of(";,", start);
    if (end == std::string_view::npos) end = patterns.size();
    std::string_view pattern = patterns.substr(start, end - start);
    while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
    while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
    // An empty piece matches nothing, so empty pattern text matches no name.
    if (!pattern.empty() && GlobMatch(name, pattern)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace collect
