// Builds a gallery of every common picture type and opens its pages in
// headless Chromium, which reports what it decoded into the page itself.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::MakeSidewaysPhoto;
using testing_support::RunCommand;
using testing_support::SandboxDir;

// Runs once the page and its pictures have loaded and writes, into the page,
// one line per image (natural size, the colour near its top middle, source)
// and one per link.
constexpr char kProbeScript[] = R"(
<script>
window.addEventListener('load', function () {
  var out = [];
  for (var i = 0; i < document.images.length; i++) {
    var im = document.images[i];
    var top = 'none';
    if (im.naturalWidth > 0) {
      try {
        var c = document.createElement('canvas');
        c.width = im.naturalWidth; c.height = im.naturalHeight;
        var g = c.getContext('2d');
        g.drawImage(im, 0, 0);
        var p = g.getImageData(Math.floor(im.naturalWidth / 2), 3, 1, 1).data;
        top = p[0] + ',' + p[1] + ',' + p[2];
      } catch (e) { top = 'unreadable'; }
    }
    out.push('IMG ' + im.naturalWidth + ' ' + im.naturalHeight + ' ' + top + ' ' + im.src);
  }
  for (var j = 0; j < document.links.length; j++) out.push('LINK ' + document.links[j].href);
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = 'BEGIN\n' + out.join('\n') + '\nEND';
  document.documentElement.appendChild(pre);
});
</script>
)";

// One image as the probe reported it. Width and height are the decoded natural size, and width is
// 0 when the image did not decode.
struct Image {
  int width = 0;
  int height = 0;
  std::string top;  // "r,g,b"
  std::string path;
};

// Everything the probe wrote for one page, with image and link URLs already turned back into file
// paths.
struct Seen {
  std::vector<Image> images;
  std::vector<std::string> links;
};

std::string PathOfFileUrl(const std::string& url) {
  return testing_support::PercentDecode(url.rfind("file://", 0) == 0 ? url.substr(7) : url);
}

// --dump-dom writes the pre element's text HTML-escaped. &amp; is undone last, so "&amp;lt;"
// becomes "&lt;" and not "<".
std::string Unescape(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    // The search resumes after the inserted text, so a replacement is never scanned a second time.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// Opens a copy of `page` with the probe in headless Chromium and reads back
// what the probe wrote.
Seen OpenInChromium(const SandboxDir& dir, const std::string& page) {
  // The copy sits in the page's own folder, so its relative links and pictures resolve exactly as
  // they do from the page itself.
  const std::string probe_page = fs::path(page).parent_path() / ".probe.htm";
  {
    std::ifstream in(page, std::ios::binary);
    std::ofstream out(probe_page, std::ios::binary);
    // The probe script is appended after the end of the page's HTML, and the browser still runs
    // it.
    out << in.rdbuf() << kProbeScript;
  }
  const CommandResult result = RunCommand(
      {"timeout", "180", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
       "--no-first-run", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--disable-dev-shm-usage", "--allow-file-access-from-files",
       "--user-data-dir=" + (dir / "profile"), "--virtual-time-budget=10000", "--dump-dom",
       "file://" + probe_page});
  // The copy is removed before any check, so a failing expectation leaves no extra page in the
  // gallery.
  fs::remove(probe_page);
  EXPECT_EQ(result.status, 0) << result.err;
  Seen seen;
  // BEGIN and END mark the probe's text inside the dumped DOM; 6 is the length of "BEGIN\n".
  const size_t begin = result.out.find("BEGIN\n");
  const size_t end = result.out.find("\nEND");
  EXPECT_TRUE(begin != std::string::npos && end != std::string::npos)
      << "the probe did not run in " << page << "\n" << result.out.substr(0, 2000) << result.err;
  if (begin == std::string::npos || end == std::string::npos) return seen;
  std::istringstream lines(Unescape(result.out.substr(begin + 6, end - begin - 6)));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "IMG") {
      Image image;
      std::string url;
      // The colour is written without spaces and so reads as one word; the rest of the line is the
      // source URL, spaces included.
      words >> image.width >> image.height >> image.top;
      std::getline(words >> std::ws, url);
      image.path = PathOfFileUrl(url);
      seen.images.push_back(image);
    } else if (kind == "LINK") {
      std::string url;
      std::getline(words >> std::ws, url);
      seen.links.push_back(PathOfFileUrl(url));
    }
  }
  return seen;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Splits "255,0,12" into {255, 0, 12}; std::stoi throws on a part that is not a number.
std::vector<int> Rgb(const std::string& text) {
  std::vector<int> rgb;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) rgb.push_back(std::stoi(part));
  return rgb;
}


// Green, with the left half fully transparent.
void MakeTransparentPng(const std::string& path) {
  // A 300 by 200 image with every pixel set to 0,200,0.
  vips::VImage rgb = (vips::VImage::black(300, 200) + std::vector<double>{0, 200, 0}).cast(VIPS_FORMAT_UCHAR);
  // The comparison gives 255 or 0, so pixels with x above 150 are opaque and the rest are fully
  // transparent.
  vips::VImage alpha = (vips::VImage::xyz(300, 200)[0] > 150).cast(VIPS_FORMAT_UCHAR);
  rgb.bandjoin(alpha).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .write_to_file(path.c_str());
}

TEST(Browser, ShowsEveryThumbnailUprightAndEveryLinkLeadsToAFile) {
  // Five pictures of five types, two of them in the subfolder; the BMP is converted from the GIF.
  SandboxDir dir;
  const std::string gallery = dir / "gallery";
  fs::create_directories(gallery + "/more");
  MakeSidewaysPhoto(gallery + "/photo.jpg");
  MakeTransparentPng(gallery + "/clear.png");
  testing_support::MakePicture(gallery + "/anim.gif", 320, 240);
  testing_support::MakePicture(gallery + "/more/scan.tif", 200, 500);
  testing_support::SaveWithImageMagick(gallery + "/anim.gif", gallery + "/more/old.bmp", "bmp");

  settings::GallerySettings values;
  // At three thumbnails per page, the five pictures need two pages.
  values.ThumbsPerPage = "3";
  // An empty Status means the file was written, so false is success here.
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "qvsettings.ins", values));
  const CommandResult build = RunCommand({std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build",
                                          "--settings", dir / "qvsettings.ins", "--templates",
                                          ALBUMATIC_RESOURCES_DIR, "--pattern",
                                          "*.jpg;*.png;*.gif;*.bmp;*.tif", gallery});
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  ASSERT_NE(build.out.find("5 pictures placed, 0 thumbnails failed"), std::string::npos) << build.out;

  // The deeper folder's pictures come first, so page 1 lies in "more".
  const Seen index = OpenInChromium(dir, gallery + "/picindex.htm");
  // Entries 0 to 2 go on Th1 beside the first entry in "more", and entries 3 and 4 go on Th2 in
  // the gallery folder.
  const std::vector<std::string> pages = {gallery + "/more/Th1_pic.htm", gallery + "/Th2_pic.htm"};
  for (const auto& page : pages) {
    EXPECT_NE(std::find(index.links.begin(), index.links.end(), page), index.links.end()) << page;
  }
  std::map<std::string, Image> thumbnails;
  for (const auto& page : pages) {
    const Seen seen = OpenInChromium(dir, page);
    EXPECT_FALSE(seen.images.empty()) << page;
    for (const Image& image : seen.images) {
      EXPECT_GT(image.width, 0) << image.path << " did not decode in " << page;
      // 100 is the default ThumbSize, the bound on both sides of every thumbnail.
      EXPECT_LE(image.width, 100) << image.path;
      EXPECT_LE(image.height, 100) << image.path;
      EXPECT_TRUE(Exists(image.path)) << image.path;
      // Keyed by file name, so a thumbnail shown twice is counted once.
      thumbnails[fs::path(image.path).filename().string()] = image;
    }
    for (const auto& link : seen.links) EXPECT_TRUE(Exists(link)) << link << " on " << page;
  }
  for (const char* name : {"th_photo.jpg", "th_clear.png", "th_anim.gif", "th_old.bmp", "th_scan.tif"}) {
    EXPECT_TRUE(thumbnails.count(name)) << name << " is on no page";
  }
  const Image& photo = thumbnails["th_photo.jpg"];
  // 60 by 80 is taller than wide, so the sideways photo's thumbnail came out upright.
  EXPECT_EQ(photo.width, 60);
  EXPECT_EQ(photo.height, 80);
  const std::vector<int> top = Rgb(photo.top);
  ASSERT_EQ(top.size(), 3u) << photo.top;
  // A high red and a low blue value at the top middle show that the upright picture's top is the
  // red part.
  EXPECT_GT(top[0], 200) << "the photo's top is not red: " << photo.top;
  EXPECT_LT(top[2], 60) << "the photo's top is not red: " << photo.top;
}

}  // namespace
