#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gallery {

// Every line builder gives the line's bytes without its CR LF: the page writer
// ends each line. Paths are the names' bytes as they are on disk.

// A path made fit for href and src: every byte outside printable ASCII, and
// each of % # ? " < > & and the backslash, becomes %XX, so the link opens
// the real file whatever its name.
std::string HrefEncode(std::string_view path);
// A name made fit for the visible text: & < > " escaped, Windows-1252 bytes,
// numeric character references for what Windows-1252 lacks.
std::string VisibleText(std::string_view name);

// How a page writes the paths it links to. By default as they are on disk;
// relative to the page's own folder, a gallery keeps working when it is
// copied elsewhere or put on a web server.
class LinkForm {
 public:
  LinkForm() = default;
  // Links of a page that lies in `page_folder` (ending with a separator).
  static LinkForm RelativeTo(std::string page_folder);
  // The href of `path`, percent-encoded.
  std::string Href(const std::string& path) const;

 private:
  bool relative_ = false;
  std::string page_folder_;
};

std::vector<std::string> IndexHead();
std::string LinkLine(const std::string& page_path, int page_number, const LinkForm& links = {});
// The index tail; the footer text is the fifth line.
std::vector<std::string> IndexTail(const std::string& footer_text);

// Header text (trailing blanks removed), body line, caption line, "<CENTER>",
// table line.
std::vector<std::string> PageHead(const std::string& header_text, const std::string& caption,
                                  int16_t border);
std::string BodyLine();
std::string CaptionLine(const std::string& caption);
std::string TableLine(int16_t border);
std::string CellLine(const std::string& folder, const std::string& name,
                     const std::string& name_text, const std::string& size_text,
                     const LinkForm& links = {});
inline constexpr char kRowBreakLine[] = "</TR><TR>";
inline constexpr char kTableEndLine[] = "</TABLE>";

// Navigation, given the real paths of the pages it links to.
std::string FirstPageLine(const std::string& index_path, const std::string& next_page_path,
                          const LinkForm& links = {});
std::string MiddlePageLine(const std::string& previous_page_path, const std::string& next_page_path,
                           const LinkForm& links = {});
std::string LastPageLine(const std::string& previous_page_path, const LinkForm& links = {});
// A gallery of one page links only back to the index.
std::string LonePageLine(const std::string& index_path, const LinkForm& links = {});

// " (" + kilobytes to the tenth, in the form "####.#" + "k)": 12,345 bytes
// give " (12.3k)", 12,000 give " (12.k)", 40 give " (.k)". A size exactly
// between two tenths goes up.
std::string SizeText(uint64_t length, char decimal_separator);

// The user's decimal separator, from the environment's locale; "." when the
// locale names none or cannot be loaded.
char UserDecimalSeparator();

}  // namespace gallery
