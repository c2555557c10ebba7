/*
 * Tests for the gallery's file-name rules: which names count as pictures, how a path splits into
 * folder and name, and how page, thumbnail and index paths are built from a folder. Each case
 * checks one function from gallery/names.h against a fixed flag or string, so a changed rule fails
 * under a named case.
 */
#include "gallery/names.h"

#include <gtest/gtest.h>

namespace gallery {
namespace {

// One picture-type case: the name passed in and the flag CheckPictureType must return, 0 for a
// picture and 1 for anything else.
struct TypeCase {
  const char* name;
  int16_t flag;
};

TEST(CheckPictureType, LooksAtTheLastThreeCharactersOnly) {
  // Traced cases: "catjpg" passes because its last three characters are "jpg" and no dot is
  // needed, "cat.jpeg" fails on "peg", and "scan.tiff" passes on "iff"; "pg", "" and "a.gif "
  // fail, being too short or ending in a blank.
  const TypeCase cases[] = {
      {"cat.JPG", 0},        {"cat.jpg", 0},          {"/pics/CAT.Jpg", 0}, {"cat.jpeg", 1},
      {"scan.tiff", 0},      {"catjpg", 0},           {"Th1_pic.htm", 1},   {"th_cat.jpg", 0},
      {"pg", 1},             {"", 1},                 {"a.art", 0},         {"a.wpg", 0},
      {"a.WMF", 0},          {"a.txt", 1},            {"a.jp", 1},          {"a.gif ", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPictureType(c.name), c.flag) << c.name;
}

TEST(CheckPictureType, KnowsAllTwentyThreeExtensions) {
  for (const char* ext : {"art", "bmp", "cut", "dib", "emf", "gem", "gif", "hrz", "iff", "img", "jpg",
                          "lbm", "mac", "msp", "pcx", "pic", "png", "ras", "rle", "tga", "tif", "wmf",
                          "wpg"}) {
    EXPECT_EQ(CheckPictureType(std::string("x.") + ext), 0) << ext;
  }
}

// The folder keeps its trailing separator, the form the page and thumbnail paths below take as
// input; an empty path gives an empty folder and name.
TEST(SplitPath, SplitsAtTheLastSeparator) {
  SplitPath deep("/pics/holiday/cat.jpg");
  EXPECT_EQ(deep.folder, "/pics/holiday/");
  EXPECT_EQ(deep.name, "cat.jpg");
  SplitPath root("/cat.jpg");
  EXPECT_EQ(root.folder, "/");
  EXPECT_EQ(root.name, "cat.jpg");
  SplitPath none("");
  EXPECT_EQ(none.folder, "");
  EXPECT_EQ(none.name, "");
}

TEST(Names, FormPagesThumbnailsAndIndex) {
  EXPECT_EQ(GalleryPagePath("/pics/", 1), "/pics/Th1_pic.htm");
  EXPECT_EQ(GalleryPagePath("/pics/", 12), "/pics/Th12_pic.htm");
  EXPECT_EQ(GalleryPageName(10), "Th10_pic.htm");
  EXPECT_EQ(ThumbnailPath("/pics/", "cat.jpg"), "/pics/th_cat.jpg");
  // A folder without a trailing separator gets one added, but "/" is not doubled, as the next
  // check shows.
  EXPECT_EQ(IndexPath("/pics"), "/pics/picindex.htm");
  // A browser reads "//picindex.htm" as a host named picindex.htm.
  EXPECT_EQ(IndexPath("/"), "/picindex.htm");
}

// Only the part after the last separator is tested, and it must begin with lower-case "th_"; a th_
// folder, or th_ inside the name, does not count.
TEST(IsThumbnailName, LooksAtTheFileNameOnly) {
  EXPECT_TRUE(IsThumbnailName("/pics/th_cat.jpg"));
  EXPECT_FALSE(IsThumbnailName("/pics/month_1/cat.jpg"));
  EXPECT_FALSE(IsThumbnailName("/pics/Th_cat.jpg"));
  EXPECT_FALSE(IsThumbnailName("/th_pics/cat.jpg"));
  EXPECT_FALSE(IsThumbnailName("/pics/cat_th_.jpg"));
}

}  // namespace
}  // namespace gallery
