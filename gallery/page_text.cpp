/*
 * Produces every text line of the index page and the gallery pages: link encoding, escaped visible
 * names, the fixed HTML head and tail, table cells, navigation and the size text. LinkForm holds
 * the single choice between links as on disk and links relative to a page's folder, and each
 * builder that links passes every path through its Href. Lines come back without their ending,
 * which the page writer adds.
 */
#include "gallery/page_text.h"

#include <locale>

#include "base/text.h"
#include "gallery/names.h"

namespace gallery {

std::string HrefEncode(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    // A space passes unchanged; "a#b.jpg" gives "a%23b.jpg" and the byte 0xE9 gives "%E9".
    const bool plain = b >= 0x20 && b <= 0x7E && std::string_view("%#?\"<>&\\").find(c) == std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      // High four bits first, then the low four, in upper-case hex.
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::string VisibleText(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default: escaped += c;
    }
  }
  return base::ToCp1252(escaped);
}

LinkForm LinkForm::RelativeTo(std::string page_folder) {
  LinkForm form;
  form.relative_ = true;
  form.page_folder_ = std::move(page_folder);
  return form;
}

std::string LinkForm::Href(const std::string& path) const {
  if (!relative_) return HrefEncode(path);
  // The relative path is built before encoding, so its slashes and "../" stay as they are: from
  // "/p/web/" to "/p/2023/a.jpg" gives "../2023/a.jpg".
  std::string href = HrefEncode(RelativePath(page_folder_, path));
  // A colon before the first slash would read as a URL scheme ("c:a.jpg").
  const size_t colon = href.find(':');
  // With no slash, find gives npos, which is above any colon position, so "c:a.jpg" becomes
  // "./c:a.jpg"; "../x:y" is left alone because its slash comes first.
  if (colon != std::string::npos && colon < href.find('/')) href.insert(0, "./");
  return href;
}

std::vector<std::string> IndexHead() {
  return {"<HTML>",
          "<HEAD>",
          "<Title>Index Thumbnail Page</Title>",
          "<META NAME=\"GENERATOR\"CONTENT = Picturel By Quennick L.L.C.\">",
          "<META NAME=\"keywords\"CONTENT = Picturel Thumbnail Page Generator by Quennick L.L.C.\">",
          "<META HTTP-EQUIV=\"Content-Type\"CONTENT = text/html; charset=iso-8859-1\">",
          "</HEAD>",
          BodyLine(),
          "<CENTER>",
          "<BR>",
          "<h2>Picturel Result: </h2><p>"};
}

std::string LinkLine(const std::string& page_path, int page_number, const LinkForm& links) {
  return " [ <A HREF = \"" + links.Href(page_path) + "\">" + GalleryPageName(page_number) + "  </A>] ";
}

// The run writes the first three lines from one call and the rest from a second made after the
// footer is read again, so the footer must stay at index 4.
std::vector<std::string> IndexTail(const std::string& footer_text) {
  return {"</CENTER>",
          "<Font Size = -1; FACE = MS SANS SERIF>",
          "<center>",
          "<font color=\"#FFFFFF\">",
          footer_text,
          "</center><br>",
          "</body>",
          "</html>"};
}

std::string BodyLine() { return "<body bgcolor=\"#000000\" text=\"#FFFFFF\">"; }

std::string CaptionLine(const std::string& caption) {
  // An empty caption still yields an empty element, aligned at the bottom instead of the top.
  if (caption.empty()) return "<CAPTION ALIGN=BOTTOM ></CAPTION>";
  return "<CAPTION ALIGN=TOP >" + base::ToCp1252(caption) + "</CAPTION>";
}

std::string TableLine(int16_t border) { return "<TABLE BORDER=" + std::to_string(border) + ">"; }

std::vector<std::string> PageHead(const std::string& header_text, const std::string& caption,
                                  int16_t border) {
  std::string header = header_text;
  while (!header.empty() && header.back() == ' ') header.pop_back();
  return {header, BodyLine(), CaptionLine(caption), "<CENTER>", TableLine(border)};
}

std::string CellLine(const std::string& folder, const std::string& name,
                     const std::string& name_text, const std::string& size_text,
                     const LinkForm& links) {
  // The picture link and the thumbnail source share one folder; an empty name text leaves just the
  // "<BR>" around it.
  return "<TD valign=top align=center><A HREF = \"" + links.Href(folder + name) + "\"> <img src =\"" +
         links.Href(ThumbnailPath(folder, name)) + "\"><BR>" + VisibleText(name_text) + "</A><BR>" +
         size_text + "</TD>";
}

std::string FirstPageLine(const std::string& index_path, const std::string& next_page_path,
                          const LinkForm& links) {
  return "<P><A HREF = \"" + links.Href(index_path) + "\">Index Page</A> | <A HREF = \"" +
         links.Href(next_page_path) + "\">Next Page</A><P>";
}

std::string MiddlePageLine(const std::string& previous_page_path, const std::string& next_page_path,
                           const LinkForm& links) {
  return "<P><A HREF = \"" + links.Href(previous_page_path) + "\">Previous Page</A> | <A HREF = \"" +
         links.Href(next_page_path) + "\">Next Page</A><P>";
}

std::string LastPageLine(const std::string& previous_page_path, const LinkForm& links) {
  return "<P><A HREF = \"" + links.Href(previous_page_path) + "\">Previous Page</A>";
}

std::string LonePageLine(const std::string& index_path, const LinkForm& links) {
  return "<P><A HREF = \"" + links.Href(index_path) + "\">Index Page</A><P>";
}

std::string SizeText(uint64_t length, char decimal_separator) {
  // Tenths of a kilobyte of 1000 bytes, rounded half up, in whole numbers so
  // that no binary fraction can tip a half the wrong way.
  const uint64_t tenths = length / 100 + (length % 100 >= 50 ? 1 : 0);
  const uint64_t whole = tenths / 10;
  const uint64_t tenth = tenths % 10;
  std::string text = " (";
  // A zero whole part and a zero tenth are each left out, not written as "0".
  if (whole != 0) text += std::to_string(whole);
  text += decimal_separator;
  if (tenth != 0) text += static_cast<char>('0' + tenth);
  return text + "k)";
}

char UserDecimalSeparator() {
  try {
    // The empty name loads the environment's locale, and a failure to load it throws, which the
    // catch below turns into ".".
    const std::locale user("");
    const char separator = std::use_facet<std::numpunct<char>>(user).decimal_point();
    return separator != '\0' ? separator : '.';
  } catch (const std::exception&) {
    return '.';
  }
}

}  // namespace gallery
