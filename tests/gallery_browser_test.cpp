// Galleries as a visitor meets them, in headless Chromium driven through its
// DevTools pipe (tests/browse.py): a gallery with relative links copied
// elsewhere and served over HTTP, the default templates on a phone and a
// desktop, and the picture viewer of the default footer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vips/vips8>

#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::RunCommand;
using testing_support::SandboxDir;

const std::string kProgram = ALBUMATIC_BUILD_DIR "/albumatic-build";

// A picture with something of a landscape about it: a sky that lightens
// towards the horizon, a sun, and two ridges of hills, varied by `seed`.
void MakePhoto(const std::string& path, int width, int height, int seed) {
  static const bool started = VIPS_INIT("albumatic-tests") == 0;
  (void)started;
  fs::create_directories(fs::path(path).parent_path());
  // Gives 0, 0.5 or 1 from seed % 3, so seed 11 paints a sunset (warm 1) and seed 12 a noon sky
  // (warm 0).
  const double warm = (seed % 3) / 2.0;  // 0 for noon, 1 for sunset
  // A two-band image whose bands hold each pixel's x and y; dividing by the size turns them into
  // fractions from 0 up to just under 1.
  const vips::VImage xyz = vips::VImage::xyz(width, height);
  const vips::VImage down = xyz[1] / static_cast<double>(height);
  const vips::VImage across = xyz[0] / static_cast<double>(width);
  const std::vector<double> top = {40 + 60 * warm, 80 - 30 * warm, 170 - 60 * warm};
  const std::vector<double> low = {190 + 60 * warm, 215 - 20 * warm, 235 - 120 * warm};
  // Blends each band from the top colour at row 0 towards the low colour near the bottom row, so
  // the one-band height fraction yields a three-band sky.
  vips::VImage picture = down.linear({low[0] - top[0], low[1] - top[1], low[2] - top[2]}, top);
  // The sun, with a soft glow around it.
  const double sun_x = 0.2 + 0.6 * ((seed * 37) % 100) / 100.0;
  // Squared distance from the sun's centre at 0.28 of the height; the x part is scaled by width /
  // height so the sun is round and not stretched.
  const vips::VImage distance =
      ((across - sun_x) * (static_cast<double>(width) / height)).pow(2) + (down - 0.28).pow(2);
  // Is 1 at the centre and reaches 0 at a distance of 0.35 heights; the next line clamps the
  // negative values beyond it to 0.
  const vips::VImage near = 1 - distance.pow(0.5) / 0.35;
  const vips::VImage glow = (near > 0.0).ifthenelse(near, 0.0);
  // Cubing makes the glow fall off fast, and the linear step turns the one band into a warm tint
  // of at most (90, 70, 30).
  picture = picture + glow.pow(3).linear({90, 70, 30}, {0, 0, 0});
  // A squared distance under 0.0025 is a radius of 0.05 heights, painted as a solid disc.
  picture = (distance < 0.0025).ifthenelse(std::vector<double>{255, 240, 200}, picture);
  for (int ridge = 0; ridge < 2; ++ridge) {
    // One row of noise copied down every column gives each column one height for its ridge line;
    // the far ridge uses cells of width / 3, the near one width / 5, for a more jagged line.
    const vips::VImage line = vips::VImage::perlin(width, 1,
                                                   vips::VImage::option()
                                                       ->set("cell_size", width / (3 + 2 * ridge))
                                                       ->set("seed", seed * 7 + ridge))
                                  .replicate(1, height);
    const double base = 0.55 + 0.15 * ridge;
    // Positive below the ridge line, which sits at 0.55 or 0.70 of the height and is shifted by
    // the scaled noise.
    const vips::VImage below = down - (line * 0.12 + base);
    const std::vector<double> green = ridge == 0 ? std::vector<double>{70 + 40 * warm, 105, 80}
                                                 : std::vector<double>{35 + 30 * warm, 70, 40};
    // The hill darkens with depth under its line (factor 1 - below * 0.8); the nearer ridge is
    // drawn second, over the first.
    const vips::VImage hill = (1 - below * 0.8).linear(green, {0, 0, 0});
    picture = (below > 0.0).ifthenelse(hill, picture);
  }
  // Marks the result as sRGB; write_to_file picks the saver from the suffix, so ".tif" names
  // become TIFF files.
  picture.cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .write_to_file(path.c_str());
}

// The name goes to the browse script as --device; width is what the layout checks compare the
// viewport and every box against.
struct Device {
  const char* name;
  int width;
  int height;
};
constexpr Device kDesktop = {"desktop", 1280, 800};
constexpr Device kPhone = {"phone", 390, 844};

// Runs the steps in Chromium and gives the result of every "eval" step, and
// then one result for each uncaught exception of the page ("EXCEPTION ...").
std::vector<std::string> Browse(const SandboxDir& dir, const std::vector<std::string>& steps,
                                const Device& device = kDesktop,
                                const std::string& served_root = "") {
  // Numbers each call, so every run writes its own steps file and gets its own browser profile in
  // the sandbox.
  static int run = 0;
  ++run;
  const std::string steps_file = dir / ("steps" + std::to_string(run));
  {
    // Closed at the end of its block, so the steps are flushed before the script reads them.
    std::ofstream out(steps_file);
    for (const auto& step : steps) out << step << "\n";
  }
  // timeout ends the script after 180 seconds, so a hung browser shows up as a nonzero status and
  // not as a stalled test.
  std::vector<std::string> argv = {"timeout",   "180",
                                   "python3",   ALBUMATIC_BROWSE_SCRIPT,
                                   "--profile", dir / ("profile" + std::to_string(run)),
                                   "--device",  device.name};
  // With a served root the script serves that folder over HTTP, and "open" steps give paths
  // relative to it (see Crawl).
  if (!served_root.empty()) {
    argv.push_back("--serve");
    argv.push_back(served_root);
  }
  argv.push_back(steps_file);
  const CommandResult result = RunCommand(argv);
  // Only an EXPECT, so whatever the script printed is still parsed and reported.
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> results;
  std::istringstream lines(result.out);
  std::string block;
  // Each result is a run of lines closed by "@@end"; the last newline is dropped, so "A", "B",
  // "@@end" gives "A\nB", and text after the last marker is lost.
  for (std::string line; std::getline(lines, line);) {
    if (line == "@@end") {
      if (!block.empty()) block.pop_back();
      results.push_back(block);
      block.clear();
    } else {
      block += line + "\n";
    }
  }
  return results;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// u8path reads the string as UTF-8, so names such as the one with "café" are found.
bool Exists(const std::string& path) { return fs::exists(fs::u8path(path)); }

// One line per image ("IMG natural-width path") and per link ("LINK path"),
// paths decoded from the URL: the file's path under file://, the path below
// the served folder over HTTP.
constexpr char kInventory[] =
    "eval (function(){var o=[];function p(u){return decodeURIComponent(new URL(u).pathname);}"
    "for(var i=0;i<document.images.length;i++){var m=document.images[i];o.push('IMG "
    "'+m.naturalWidth+' '+p(m.src));}"
    "for(var j=0;j<document.links.length;j++)o.push('LINK '+p(document.links[j].href));"
    "return o.join('\\n');})()";

struct Inventory {
  std::vector<std::pair<int, std::string>> images;  // natural width, path
  std::vector<std::string> links;
};

Inventory ReadInventory(const std::string& text, const std::string& root) {
  Inventory inventory;
  for (const auto& line : SplitLines(text)) {
    if (line.rfind("IMG ", 0) == 0) {
      // Only the first space after the width splits the line, so "IMG 160 /a/beach 2.jpg" gives
      // width 160 and path "/a/beach 2.jpg"; stoi throws if no number is there.
      const size_t space = line.find(' ', 4);
      inventory.images.emplace_back(std::stoi(line.substr(4, space - 4)),
                                    root + line.substr(space + 1));
    } else if (line.rfind("LINK ", 0) == 0) {
      inventory.links.push_back(root + line.substr(5));
    }
  }
  return inventory;
}

// Pictures in two folders and a name that needs encoding, three to a page,
// so that pages link across folders.
void MakeTrip(const std::string& folder) {
  // The "#" would start a fragment unless encoded, and "café" is written as UTF-8 bytes; five
  // pictures at three to a page make two pages.
  MakePhoto(folder + "/beach #1.jpg", 640, 480, 1);
  MakePhoto(folder + "/beach 2.jpg", 640, 480, 2);
  MakePhoto(folder + "/2023/caf\xC3\xA9.jpg", 480, 640, 3);
  MakePhoto(folder + "/2023/IMG_0001.jpg", 640, 480, 4);
  MakePhoto(folder + "/2023/IMG_0002.jpg", 640, 480, 5);
}

CommandResult BuildGallery(const SandboxDir& dir, const std::string& folder,
                           const std::vector<std::string>& extra) {
  // Options in extra come before the folder, which is always the last argument.
  std::vector<std::string> argv = {kProgram, "--settings", dir / "qvsettings.ins", "--templates",
                                   ALBUMATIC_RESOURCES_DIR};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(folder);
  return RunCommand(argv);
}

class CopiedGallery : public ::testing::Test {
 protected:
  CopiedGallery() {
    settings::GallerySettings values;
    values.ThumbsPerPage = "3";
    // The test expects WriteSettingsFile to return false for this write.
    EXPECT_FALSE(settings::WriteSettingsFile(dir / "qvsettings.ins", values));
  }

  // Builds the trip in "built/Holiday", copies it to "elsewhere/Trip" and
  // removes the original, so that nothing can still lead there.
  void BuildAndMove(const std::string& links) {
    MakeTrip(dir / "built/Holiday");
    const CommandResult build = BuildGallery(dir, dir / "built/Holiday", {"--links", links});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    // The build must report all five pictures and no failed thumbnails before the copy is checked.
    ASSERT_NE(build.out.find("5 pictures placed, 0 thumbnails failed"), std::string::npos)
        << build.out;
    fs::create_directories(dir / "elsewhere");
    fs::copy(dir / "built/Holiday", dir / "elsewhere/Trip", fs::copy_options::recursive);
    // With the original gone, a link still pointing there leads to nothing, which is how the
    // absolute-links test sees the break.
    fs::remove_all(dir / "built");
  }

  // Opens the index page and every page it links to, and gives what each showed.
  std::map<std::string, Inventory> Crawl(const std::string& index_url, const std::string& root,
                                         const std::string& served_root = "") {
    std::map<std::string, Inventory> seen;
    // Two browser runs in all: the index first, then every page it links to, opened in turn within
    // one run.
    const auto index = Browse(dir, {"open " + index_url, kInventory}, kDesktop, served_root);
    EXPECT_EQ(index.size(), 1u);
    if (index.empty()) return seen;
    seen["index"] = ReadInventory(index[0], root);
    std::vector<std::string> steps, pages;
    for (const auto& link : seen["index"].links) {
      // Only links ending in ".htm" are pages; links to pictures are not opened.
      if (link.size() < 4 || link.substr(link.size() - 4) != ".htm") continue;
      const std::string below = link.substr(root.size());
      pages.push_back(link);
      steps.push_back("open " + (served_root.empty() ? "file://" + below : below.substr(1)));
      steps.push_back(kInventory);
    }
    const auto shown = Browse(dir, steps, kDesktop, served_root);
    EXPECT_EQ(shown.size(), pages.size());
    // Bounded by both sizes, so a run that returned fewer results is not read past its end; a page
    // linked twice keeps its last inventory in the map.
    for (size_t i = 0; i < pages.size() && i < shown.size(); ++i)
      seen[pages[i]] = ReadInventory(shown[i], root);
    return seen;
  }

  SandboxDir dir;
};

TEST_F(CopiedGallery, RelativeLinksWorkWhereverTheGalleryIsCopiedAndServed) {
  BuildAndMove("relative");
  const std::string trip = dir / "elsewhere/Trip";
  const std::string served = dir / "elsewhere";
  // Both crawls run while the array is initialised, before any check.
  const struct {
    const char* how;
    std::map<std::string, Inventory> seen;
  } ways[] = {
      {"file://", Crawl("file://" + trip + "/picindex.htm", "")},
      {"HTTP", Crawl("Trip/picindex.htm", served, served)},
  };
  for (const auto& way : ways) {
    // The index and both gallery pages.
    EXPECT_EQ(way.seen.size(), 3u) << way.how;
    int thumbnails = 0;
    for (const auto& [page, inventory] : way.seen) {
      for (const auto& [width, path] : inventory.images) {
        EXPECT_GT(width, 0) << path << " did not load on " << page << " over " << way.how;
        // rfind at position 0 is a prefix test: every image must come from inside the copy.
        EXPECT_EQ(path.rfind(trip + "/", 0), 0u) << path;
        ++thumbnails;
      }
      for (const auto& link : inventory.links) {
        EXPECT_TRUE(Exists(link)) << link << " on " << page << " over " << way.how;
        EXPECT_EQ(link.rfind(trip + "/", 0), 0u) << link;
      }
      if (page != "index") {
        // Each gallery page must link somewhere, so an empty page cannot pass by having nothing to
        // check.
        EXPECT_FALSE(inventory.links.empty()) << page;
      }
    }
    // Counts images on all pages together; the five pictures must each show once.
    EXPECT_EQ(thumbnails, 5) << way.how;
  }
}

TEST_F(CopiedGallery, AbsoluteLinksBreakWhenTheGalleryIsCopied) {
  BuildAndMove("absolute");
  const std::string trip = dir / "elsewhere/Trip";
  std::vector<std::string> steps;
  // The copied pages are opened straight from disk, since absolute links from the index cannot be
  // followed to them.
  for (const auto& entry : fs::recursive_directory_iterator(trip)) {
    if (entry.path().extension() == ".htm")
      steps.insert(steps.end(), {"open file://" + entry.path().string(), kInventory});
  }
  const auto seen = Browse(dir, steps);
  ASSERT_EQ(seen.size(), 3u);
  int images = 0, links = 0;
  for (const auto& text : seen) {
    const Inventory inventory = ReadInventory(text, "");
    for (const auto& [width, path] : inventory.images) {
      // A natural width of 0 means the image did not load, as its path points into the removed
      // original.
      EXPECT_EQ(width, 0) << path;
      ++images;
    }
    for (const auto& link : inventory.links) {
      EXPECT_FALSE(Exists(link)) << link;
      ++links;
    }
  }
  EXPECT_EQ(images, 5);
  // More than five links, so the pages link to more than the pictures alone.
  EXPECT_GT(links, 5);
}

// Relative luminance and contrast ratio as WCAG defines them.
double Luminance(int r, int g, int b) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    // sRGB linearisation: v = 255 gives c = 1 and ((1 + 0.055) / 1.055)^2.4 = 1.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// "rgb(156, 195, 255)" against black.
double ContrastOnBlack(const std::string& css) {
  int r = 0, g = 0, b = 0;
  // A colour in another form leaves r, g and b at 0, which fails the match check here and gives a
  // contrast of 1.
  EXPECT_EQ(std::sscanf(css.c_str(), "rgb(%d, %d, %d)", &r, &g, &b), 3) << css;
  // Black has luminance 0, so the ratio is (L + 0.05) / 0.05: white gives 21, and the 4.5 required
  // below needs L of at least 0.175.
  return (Luminance(r, g, b) + 0.05) / 0.05;
}

// What decides whether a page reads well: the layout width, how wide the
// document is, each thumbnail's box and natural size, the link colours
// (visited ones from the style rules, since the browser hides them from
// scripts) and the page's background.
constexpr char kLayout[] =
    "eval (function(){var o=['VIEWPORT '+window.innerWidth,'DOCUMENT "
    "'+document.documentElement.scrollWidth,"
    "'BACKGROUND '+getComputedStyle(document.body).backgroundColor];"
    "var ims=document.querySelectorAll('td img');for(var i=0;i<ims.length;i++){var "
    "r=ims[i].getBoundingClientRect();"
    "o.push('THUMB '+ims[i].clientWidth+' '+ims[i].naturalWidth+' '+ims[i].naturalHeight+' "
    "'+Math.floor(r.left)+' '+Math.ceil(r.right));}"
    "var tds=document.querySelectorAll('td');for(var k=0;k<tds.length;k++){var "
    "q=tds[k].getBoundingClientRect();"
    "o.push('CELL '+Math.floor(q.left)+' '+Math.ceil(q.right)+' "
    "'+parseFloat(getComputedStyle(tds[k]).fontSize));}"
    "for(var j=0;j<document.links.length;j++)o.push('COLOR "
    "'+getComputedStyle(document.links[j]).color);"
    "for(var s=0;s<document.styleSheets.length;s++){var rs=document.styleSheets[s].cssRules;"
    "for(var "
    "n=0;n<rs.length;n++){if(rs[n].selectorText&&/:visited/.test(rs[n].selectorText)&&!/av-box/"
    ".test(rs[n].selectorText)&&rs[n].style.color)"
    "o.push('VISITED '+rs[n].style.color);}}"
    "return o.join('\\n');})()";

// The viewer's state: open or not, the file it shows, whether the picture
// has loaded and lies within the window, and the page's own address.
constexpr char kViewer[] =
    "eval (function(){var b=document.querySelector('.av-box');if(!b||b.hidden)return 'CLOSED "
    "'+decodeURI(location.href);"
    "var p=b.querySelector('.av-pic'),r=p.getBoundingClientRect();"
    "var "
    "fits=r.left>=0&&r.top>=0&&r.right<=innerWidth+0.5&&r.bottom<=innerHeight+0.5&&(r.width>="
    "innerWidth*0.6||r.height>=innerHeight*0.6);"
    "return 'OPEN '+decodeURIComponent(p.src.split('/').pop())+' "
    "'+(p.complete&&p.naturalWidth>0)+' '+fits+' '+decodeURI(location.href);})()";
// A wait step and not an eval, so it adds no result; it holds until the viewer's picture has
// finished loading.
constexpr char kLoaded[] = "wait_for document.querySelector('.av-pic').complete";
constexpr char kClosed[] = "wait_for document.querySelector('.av-box').hidden";

class DefaultTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings as shipped: 9 to a page, 3 columns, names and sizes shown.
    fs::copy_file(ALBUMATIC_RESOURCES_DIR "/qvsettings.ins", dir / "qvsettings.ins");
    gallery = dir / "Pictures/Summer holiday in the mountains";
    // Six pictures, one portrait and one with a long name, all on one page at the shipped nine to
    // a page.
    MakePhoto(gallery + "/IMG_20230801_101500.jpg", 1600, 1200, 11);
    MakePhoto(gallery + "/IMG_20230801_113012.jpg", 1600, 1200, 12);
    MakePhoto(gallery + "/IMG_20230802_090144.jpg", 1200, 1600, 13);
    MakePhoto(gallery + "/IMG_20230802_174530.jpg", 1600, 1200, 14);
    MakePhoto(
        gallery + "/a_picture_with_a_very_long_name_that_does_not_break_anywhere_by_itself.jpg",
        1600, 1000, 15);
    MakePhoto(gallery + "/IMG_20230803_081102.jpg", 1600, 1200, 16);
    // Built with absolute links first; tests that need other links rebuild over it.
    Build("absolute");
    page = "file://" + gallery + "/Th1_pic.htm";
    // Screenshots go under the build directory, so they outlast the sandbox.
    fs::create_directories(ALBUMATIC_BUILD_DIR "/screenshots");
  }

  void Build(const std::string& links) {
    const CommandResult build = BuildGallery(dir, gallery, {"--links", links});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
  }

  static std::string Shot(const std::string& name) {
    return ALBUMATIC_BUILD_DIR "/screenshots/" + name + ".png";
  }

  SandboxDir dir;
  std::string gallery;
  std::string page;
};

// The names of an absolute gallery are whole paths, which must wrap; those of
// a relative one are short. The screenshots show the relative one.
TEST_F(DefaultTemplates, PagesFitAPhoneAndADesktopWithReadableLinks) {
  for (const char* links : {"absolute", "relative"}) {
    // Each mode rebuilds the same gallery over the previous output.
    Build(links);
    for (const Device& device : {kPhone, kDesktop}) {
      std::vector<std::string> steps = {"open " + page, kLayout,
                                        "open file://" + gallery + "/picindex.htm", kLayout};
      if (links == std::string("relative")) {
        // Inserted after the gallery page's layout and before the index is opened, so it captures
        // the gallery page.
        steps.insert(steps.begin() + 2, "screenshot " + Shot(std::string(device.name) + "-page"));
      }
      const auto seen = Browse(dir, steps, device);
      ASSERT_EQ(seen.size(), 2u) << device.name;
      for (size_t which = 0; which < seen.size(); ++which) {
        const char* what = which == 0 ? "gallery page" : "index page";
        int thumbnails = 0, colours = 0;
        for (const auto& line : SplitLines(seen[which])) {
          std::istringstream words(line);
          std::string kind;
          words >> kind;
          if (kind == "VIEWPORT") {
            int width = 0;
            words >> width;
            EXPECT_EQ(width, device.width)
                << what << " on the " << device.name << " is not laid out to its width";
          } else if (kind == "DOCUMENT") {
            int width = 0;
            words >> width;
            EXPECT_LE(width, device.width) << what << " scrolls sideways on the " << device.name;
          } else if (kind == "BACKGROUND") {
            EXPECT_EQ(line, "BACKGROUND rgb(0, 0, 0)");
          } else if (kind == "THUMB") {
            int width = 0, natural_width = 0, natural_height = 0, left = 0, right = 0;
            words >> width >> natural_width >> natural_height >> left >> right;
            ++thumbnails;
            EXPECT_GT(natural_width, 0);
            // Thumbnails are never shrunk below what the thumbnailer made.
            EXPECT_EQ(width, natural_width) << device.name << ": " << line;
            // Only landscape thumbnails must be at least 80 pixels wide; portrait ones may be
            // narrower.
            if (natural_width >= natural_height) {
              EXPECT_GE(width, 80) << device.name << ": " << line;
            }
            EXPECT_GE(left, 0) << line;
            EXPECT_LE(right, device.width) << line;
          } else if (kind == "CELL") {
            int left = 0, right = 0;
            double font = 0;
            words >> left >> right >> font;
            EXPECT_GE(left, 0) << line;
            EXPECT_LE(right, device.width) << device.name << ": a name widens its cell: " << line;
            // Each cell's computed font size must be at least 12 pixels.
            EXPECT_GE(font, 12) << line;
          } else if (kind == "COLOR" || kind == "VISITED") {
            ++colours;
            // The colour text after the kind and its space, e.g. "rgb(0, 0, 0)".
            const std::string css = line.substr(kind.size() + 1);
            EXPECT_GE(ContrastOnBlack(css), 4.5) << what << ": " << line;
          }
        }
        // Only the gallery page has images inside table cells: its six thumbnails, and none on the
        // index.
        EXPECT_EQ(thumbnails, which == 0 ? 6 : 0) << device.name;
        // More than one link colour must be seen on each page, counting visited ones.
        EXPECT_GT(colours, 1) << what;
      }
    }
  }
}

TEST_F(DefaultTemplates, TheViewerOpensOnAClickAndGoesThroughThePicturesWithTheKeys) {
  // The pictures in page order, as the cells list them.
  const auto order =
      Browse(dir, {"open " + page,
                   "eval Array.prototype.map.call(document.querySelectorAll('td a'),function(a){"
                   "return decodeURIComponent(a.href.split('/').pop());}).join('\\n')"});
  ASSERT_EQ(order.size(), 1u);
  const auto names = SplitLines(order[0]);
  ASSERT_EQ(names.size(), 6u);
  for (const Device& device : {kDesktop, kPhone}) {
    // The phone is told apart from the desktop by its width.
    const bool phone = device.width == kPhone.width;
    const std::string beside = phone ? "click_at 195 110" : "click_at 640 780";
    // Desktop yields seven results: closed, first, second, first again, the last after wrapping,
    // closed, and closed after the final click; the reopening between them is not evaluated.
    std::vector<std::string> steps = {
        "open " + page,   kViewer, "click td a img",
        kLoaded,          kViewer, "screenshot " + Shot(std::string(device.name) + "-viewer"),
        "key ArrowRight", kLoaded, kViewer,
        "key ArrowLeft",  kLoaded, kViewer,
        "key ArrowLeft",  kLoaded, kViewer,
        "key Escape",     kClosed, kViewer,
        "click td a img", kLoaded};
    if (phone) {
      // A swipe to the left goes on, one to the right goes back.
      for (const char* swipe : {"swipe 300 420 60 430", "swipe 60 420 300 410"}) {
        // Each swipe adds one result; the 300 ms wait lets it finish before waiting for the
        // picture.
        steps.insert(steps.end(), {swipe, "wait 300", kLoaded, kViewer});
      }
    }
    // A click beside the picture closes the viewer.
    steps.insert(steps.end(), {phone ? "click_at 195 110" : "click_at 640 780", kClosed, kViewer});
    const auto seen = Browse(dir, steps, device);
    // On a wrong count the last result is printed, which shows where the run stopped.
    ASSERT_EQ(seen.size(), phone ? 9u : 7u) << device.name << "\n"
                                            << (seen.empty() ? "" : seen.back());
    // Loaded and fitting, with the page address unchanged: the viewer opens over the page and does
    // not navigate.
    const std::string here = " true true " + page;
    EXPECT_EQ(seen[0], "CLOSED " + page);
    EXPECT_EQ(seen[1], "OPEN " + names[0] + here) << device.name;
    EXPECT_EQ(seen[2], "OPEN " + names[1] + here) << device.name;
    EXPECT_EQ(seen[3], "OPEN " + names[0] + here) << device.name;
    EXPECT_EQ(seen[4], "OPEN " + names[5] + here)
        << "Left at the first picture goes round to the last";
    EXPECT_EQ(seen[5], "CLOSED " + page) << device.name;
    if (phone) {
      // The viewer was reopened on the first picture, so a left swipe gives the second and a right
      // swipe the first again.
      EXPECT_EQ(seen[6], "OPEN " + names[1] + here) << "a swipe to the left";
      EXPECT_EQ(seen[7], "OPEN " + names[0] + here) << "a swipe to the right";
    }
    EXPECT_EQ(seen.back(), "CLOSED " + page) << device.name << ": a click beside the picture";
  }
}

// A browser shows few of the formats a gallery takes: for a TIFF the viewer
// says so and links to the file.
TEST_F(DefaultTemplates, TheViewerLinksToAPictureTheBrowserCannotShow) {
  const std::string mixed = dir / "mixed";
  MakePhoto(mixed + "/scan.tif", 800, 600, 21);
  const CommandResult build =
      BuildGallery(dir, mixed, {"--links", "relative", "--pattern", "*.tif"});
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  const auto seen = Browse(dir, {"open file://" + mixed + "/Th1_pic.htm", "click td a img",
                                 "wait_for !document.querySelector('.av-note').hidden",
                                 "eval document.querySelector('.av-note').textContent + ' -> ' + "
                                 "decodeURI(document.querySelector('.av-note a').href)"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0],
            "This browser cannot show this file. Open it -> file://" + mixed + "/scan.tif");
}

TEST_F(DefaultTemplates, WithoutJavaScriptAThumbnailStillOpensItsPicture) {
  // With scripts off the thumbnail's link is followed as a plain link; the 500 ms wait lets that
  // load finish before the address is read.
  const auto seen = Browse(
      dir, {"scripts off", "open " + page, "eval decodeURI(document.querySelector('td a').href)",
            "click td a img", "wait 500", "eval decodeURI(location.href)"});
  ASSERT_EQ(seen.size(), 2u);
  // The link points at a picture file and not at another page.
  EXPECT_EQ(seen[0].substr(seen[0].size() - 4), ".jpg");
  // The browser ended at exactly the file the thumbnail links to.
  EXPECT_EQ(seen[1], seen[0]);
}

}  // namespace
