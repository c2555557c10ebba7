/*
 * Tests for the text of the gallery's HTML pages: the fixed index head and tail; a thumbnail
 * page's link, caption, table and cell lines; the navigation lines between pages; the file-size
 * text; and the encoders that keep paths and visible text from breaking the markup. LinkForm
 * decides whether a path is written as given or relative to a page's folder. Every line builder
 * that writes a link takes one and falls back to the absolute form when none is passed. Expected
 * strings are exact, so any change to spacing or quoting in the pages must be matched here.
 */
#include "gallery/page_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace gallery {
namespace {

// The head is compared as a whole vector, so an added, dropped or reordered line fails as surely
// as a changed character.
TEST(PageText, IndexHeadIsExact) {
  const std::vector<std::string> expected = {
      "<HTML>",
      "<HEAD>",
      "<Title>Index Thumbnail Page</Title>",
      "<META NAME=\"GENERATOR\"CONTENT = Picturel By Quennick L.L.C.\">",
      "<META NAME=\"keywords\"CONTENT = Picturel Thumbnail Page Generator by Quennick L.L.C.\">",
      "<META HTTP-EQUIV=\"Content-Type\"CONTENT = text/html; charset=iso-8859-1\">",
      "</HEAD>",
      "<body bgcolor=\"#000000\" text=\"#FFFFFF\">",
      "<CENTER>",
      "<BR>",
      "<h2>Picturel Result: </h2><p>"};
  EXPECT_EQ(IndexHead(), expected);
}

// LinkLine uses the page's file name rather than its path as the link text, followed by two
// blanks. IndexTail places its argument as one line among fixed ones.
TEST(PageText, LinkLineAndIndexTail) {
  EXPECT_EQ(LinkLine("/pics/Th3_pic.htm", 3),
            " [ <A HREF = \"/pics/Th3_pic.htm\">Th3_pic.htm  </A>] ");
  const std::vector<std::string> tail = {"</CENTER>",
                                         "<Font Size = -1; FACE = MS SANS SERIF>",
                                         "<center>",
                                         "<font color=\"#FFFFFF\">",
                                         "FOOT",
                                         "</center><br>",
                                         "</body>",
                                         "</html>"};
  EXPECT_EQ(IndexTail("FOOT"), tail);
}

// PageHead's first line is the header template with only trailing spaces removed: the "\r\n" and
// the blanks before it stay. The third argument becomes the table border, and TableLine writes a
// negative border as given.
TEST(PageText, PageHeadTrimsOnlyTrailingBlanks) {
  const auto head = PageHead("<HTML>  \r\n  ", "Holiday", 0);
  ASSERT_EQ(head.size(), 5u);
  EXPECT_EQ(head[0], "<HTML>  \r\n");
  EXPECT_EQ(head[1], "<body bgcolor=\"#000000\" text=\"#FFFFFF\">");
  EXPECT_EQ(head[2], "<CAPTION ALIGN=TOP >Holiday</CAPTION>");
  EXPECT_EQ(head[3], "<CENTER>");
  EXPECT_EQ(head[4], "<TABLE BORDER=0>");
  EXPECT_EQ(CaptionLine(""), "<CAPTION ALIGN=BOTTOM ></CAPTION>");
  EXPECT_EQ(TableLine(-1), "<TABLE BORDER=-1>");
  EXPECT_EQ(PageHead("", "", 2)[0], "");
}

// CellLine links to folder plus name and puts th_ before the name for the image source. It writes
// the label and size text unchanged, so empty ones leave only the tags.
TEST(PageText, CellLineForAPlainPath) {
  EXPECT_EQ(CellLine("/pics/", "cat.jpg", "/pics/cat.jpg", " (12.3k)"),
            "<TD valign=top align=center><A HREF = \"/pics/cat.jpg\"> <img src =\"/pics/th_cat.jpg\">"
            "<BR>/pics/cat.jpg</A><BR> (12.3k)</TD>");
  EXPECT_EQ(CellLine("/pics/", "cat.jpg", "", ""),
            "<TD valign=top align=center><A HREF = \"/pics/cat.jpg\"> <img src =\"/pics/th_cat.jpg\">"
            "<BR></A><BR></TD>");
}

// There are four navigation forms. The first page links to the index and the next page, a middle
// page to the previous and next, the last page only to the previous, and a lone page only to the
// index. The last page's line alone has no closing <P>.
TEST(PageText, NavigationLines) {
  EXPECT_EQ(FirstPageLine("/p/picindex.htm", "/p/Th2_pic.htm"),
            "<P><A HREF = \"/p/picindex.htm\">Index Page</A> | <A HREF = \"/p/Th2_pic.htm\">Next "
            "Page</A><P>");
  EXPECT_EQ(MiddlePageLine("/p/Th1_pic.htm", "/p/Th3_pic.htm"),
            "<P><A HREF = \"/p/Th1_pic.htm\">Previous Page</A> | <A HREF = \"/p/Th3_pic.htm\">Next "
            "Page</A><P>");
  EXPECT_EQ(LastPageLine("/p/Th2_pic.htm"), "<P><A HREF = \"/p/Th2_pic.htm\">Previous Page</A>");
  EXPECT_EQ(LonePageLine("/p/picindex.htm"), "<P><A HREF = \"/p/picindex.htm\">Index Page</A><P>");
}

// SizeText divides by 1000, rounds to a tenth, and writes a zero whole part or zero tenth as
// nothing: 12000 gives "12.k", 500 gives ".5k", and 0 gives ".k". 12350 rounds up to 12.4, 12349
// rounds down, and 99950 carries to "100.k".
TEST(SizeText, FormatsKilobytesToTheTenth) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{12345, " (12.3k)"}, {12000, " (12.k)"},  {500, " (.5k)"},        {40, " (.k)"},
               {1234567, " (1234.6k)"}, {0, " (.k)"},   {12350, " (12.4k)"},     {12349, " (12.3k)"},
               {99950, " (100.k)"}, {123456789012, " (123456789.k)"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes, '.'), c.text) << c.bytes;
  EXPECT_EQ(SizeText(12345, ','), " (12,3k)");
}

// The separator follows LC_ALL. Both "C" and a locale that does not exist give '.', and the old
// LC_ALL is put back so later tests see it unchanged.
TEST(SizeText, TakesTheSeparatorFromTheLocale) {
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDecimalSeparator(), '.');
  setenv("LC_ALL", "no_such_locale.UTF-8", 1);
  EXPECT_EQ(UserDecimalSeparator(), '.');
  if (old) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
}

// The cases show that %, #, ?, the double quote, <, >, &, backslash, control characters and every
// byte above 127 are written as %XX of that byte, so UTF-8 and stray bytes are treated alike.
// Blanks, apostrophes and hyphens pass through.
TEST(HrefEncode, EncodesWhatWouldBreakTheLink) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"/pics/cat.jpg", "/pics/cat.jpg"},
      {"/pics/a b.jpg", "/pics/a b.jpg"},
      {"/p/%#?\"<>&.jpg", "/p/%25%23%3F%22%3C%3E%26.jpg"},
      {"/p/caf\xC3\xA9.jpg", "/p/caf%C3%A9.jpg"},
      {"/p/bad\xFF.jpg", "/p/bad%FF.jpg"},
      {"/p/new\nline.jpg", "/p/new%0Aline.jpg"},
      {"/p/back\\slash.jpg", "/p/back%5Cslash.jpg"},
      {"/p/'-x.jpg", "/p/'-x.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(HrefEncode(c.in), c.out) << c.in;
}

// A relative link climbs with ../ for each folder of the page not shared with the file, then
// descends to the file. For example, from /p/x/y/ to /p/z/th_a.jpg it shares only /p/ and so
// climbs twice. Folders compare whole, and a colon in the first relative segment gets ./ before
// it.
TEST(LinkForm, RelativeLinksLeadFromThePageToTheFile) {
  const struct {
    const char* page_folder;
    const char* path;
    const char* href;
  } cases[] = {
      {"/p/", "/p/a.jpg", "a.jpg"},
      {"/p/sub/", "/p/a.jpg", "../a.jpg"},
      {"/p/", "/p/sub/deeper/a.jpg", "sub/deeper/a.jpg"},
      {"/p/x/", "/p/y/Th2_pic.htm", "../y/Th2_pic.htm"},
      {"/p/x/y/", "/p/z/th_a.jpg", "../../z/th_a.jpg"},
      // A folder whose name begins like another's shares nothing with it.
      {"/p/ab/", "/p/abc/a.jpg", "../abc/a.jpg"},
      {"/p/abc/", "/p/ab/a.jpg", "../ab/a.jpg"},
      {"/", "/picindex.htm", "picindex.htm"},
      {"/", "/p/a.jpg", "p/a.jpg"},
      // Encoded as absolute links are; a colon up front would read as a scheme.
      {"/p/", "/p/a #1 caf\xE9.jpg", "a %231 caf%E9.jpg"},
      {"/p/", "/p/c:at.jpg", "./c:at.jpg"},
      {"/p/", "/p/a:b/x.jpg", "./a:b/x.jpg"},
      {"/p/a:b/", "/p/a:b/x.jpg", "x.jpg"},
      {"/p/", "/p/sub/c:at.jpg", "sub/c:at.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkForm::RelativeTo(c.page_folder).Href(c.path), c.href) << c.page_folder << " " << c.path;
  }
  // A default LinkForm keeps the path absolute but still encodes it; a colon after the leading
  // slash needs no ./.
  EXPECT_EQ(LinkForm().Href("/p/c:at #1.jpg"), "/p/c:at %231.jpg");
}

// With one LinkForm relative to /p/b/, every builder rewrites its link targets from that folder.
// CellLine's label, "a/cat.jpg", is text and stays as passed.
TEST(LinkForm, EveryLineLinksThroughIt) {
  const LinkForm links = LinkForm::RelativeTo("/p/b/");
  EXPECT_EQ(LinkLine("/p/b/Th3_pic.htm", 3, LinkForm::RelativeTo("/p/")),
            " [ <A HREF = \"b/Th3_pic.htm\">Th3_pic.htm  </A>] ");
  EXPECT_EQ(CellLine("/p/a/", "cat.jpg", "a/cat.jpg", " (1.k)", links),
            "<TD valign=top align=center><A HREF = \"../a/cat.jpg\"> <img src =\"../a/th_cat.jpg\"><BR>"
            "a/cat.jpg</A><BR> (1.k)</TD>");
  EXPECT_EQ(FirstPageLine("/p/picindex.htm", "/p/b/Th2_pic.htm", links),
            "<P><A HREF = \"../picindex.htm\">Index Page</A> | <A HREF = \"Th2_pic.htm\">Next Page</A><P>");
  EXPECT_EQ(MiddlePageLine("/p/a/Th1_pic.htm", "/p/b/Th3_pic.htm", links),
            "<P><A HREF = \"../a/Th1_pic.htm\">Previous Page</A> | <A HREF = \"Th3_pic.htm\">Next Page</A><P>");
  EXPECT_EQ(LastPageLine("/p/a/Th1_pic.htm", links), "<P><A HREF = \"../a/Th1_pic.htm\">Previous Page</A>");
  EXPECT_EQ(LonePageLine("/p/picindex.htm", links), "<P><A HREF = \"../picindex.htm\">Index Page</A><P>");
}

// VisibleText escapes &, <, > and the double quote but not the apostrophe. It turns UTF-8 into the
// Windows-1252 byte where one exists and into a decimal reference otherwise, keeps a lone
// non-UTF-8 byte as the Latin-1 character it names, and writes 0x81, which Windows-1252 leaves
// undefined, as the replacement-character reference. A newline becomes &#10;.
TEST(VisibleText, EscapesAndWritesWindows1252) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"/pics/cat.jpg", "/pics/cat.jpg"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"caf\xC3\xA9", "caf\xE9"},              // é is one byte in Windows-1252
      {"\xE2\x82\xAC", "\x80"},                 // so is the euro sign
      {"\xE6\x97\xA5", "&#26085;"},             // a character it lacks is a reference
      {"old\xE9", "old\xE9"},                   // a Latin-1 byte from an old disk stays
      {"x\x81y", "x&#65533;y"},                 // a byte that names nothing
      {"two\nlines", "two&#10;lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace gallery
