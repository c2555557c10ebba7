// albumatic-build: builds a gallery of one folder, as "&Create Pages" does.
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/text.h"
#include "gallery/build_command.h"
#include "settings/gallery_settings.h"
#include "thumbs/engine.h"

// posix_spawnp is handed this, so xdg-open gets the program's own environment, which it needs for
// finding the desktop session.
extern char** environ;

namespace {

constexpr char kUsage[] =
    "usage: albumatic-build [--settings FILE] [--templates DIR] [--pattern PATTERNS]\n"
    "                       [--links absolute|relative] [--open] FOLDER\n"
    "       albumatic-build --version | --help\n"
    "Writes a thumbnail beside every matching picture in FOLDER and the folders below it,\n"
    "numbered gallery pages, and the index page picindex.htm in FOLDER.\n"
    "  --settings FILE      settings file (default: the one the window's \"&Ok\" writes)\n"
    "  --templates DIR      folder of zq2.htm and th_foot.htm (default: the window's)\n"
    "  --pattern PATTERNS   file patterns separated by \";\" (default: \"*.jpg;*.gif\")\n"
    "  --links relative     link pictures and pages relative to each page, so that the\n"
    "                       gallery can be copied or published as one folder; names\n"
    "                       show the path below FOLDER\n"
    "  --links absolute     link by the full paths on this machine (the default)\n"
    "  --open               open the index page with the desktop when done\n"
    "  --version            print the program's name and version\n"
    "Settings and templates live beside the program in a build folder, and in\n"
    "$XDG_CONFIG_HOME/albumatic (default ~/.config/albumatic) once installed; see albumatic-build(1).\n";

// The command line as parsed. Empty `settings` and `templates` mean the window's files are used.
struct Options {
  std::string settings;
  std::string templates;
  std::string pattern = collect::Lists::kInitialPattern;
  gallery::Links links = gallery::Links::Absolute;
  bool open = false;
  std::string folder;
};

// Prints the complaint, then the whole usage text, and gives exit status 2, the same as a missing
// argument.
int UsageError(const std::string& what) {
  std::cerr << "albumatic-build: " << what << "\n" << kUsage;
  return 2;
}

// Fills `options`; gives an exit status when the program should stop at once.
std::optional<int> Parse(int argc, char** argv, Options& options) {
  // Option values and the folder can contain anything, so each is passed through Printable before
  // it is echoed in a message.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Set by "--". From then on every argument counts as the folder, so a folder whose name starts
  // with "-" can still be given.
  bool only_folder = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like: "--settings --open" sets the settings file
    // to "--open". It gives false only when no argument is left.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (!only_folder && (arg == "-h" || arg == "--help")) {
      std::cout << kUsage;
      // The optional holds 0 here, so main exits with status 0 without building anything.
      return 0;
    } else if (!only_folder && arg == "--version") {
      std::cout << "albumatic-build " << ALBUMATIC_VERSION << "\n";
      return 0;
    } else if (!only_folder && arg == "--") {
      only_folder = true;
    } else if (!only_folder && arg == "--settings") {
      if (!value(options.settings)) return UsageError("--settings needs a file");
    } else if (!only_folder && arg == "--templates") {
      if (!value(options.templates)) return UsageError("--templates needs a folder");
    } else if (!only_folder && arg == "--pattern") {
      if (!value(options.pattern)) return UsageError("--pattern needs patterns");
    } else if (!only_folder && arg == "--links") {
      std::string links;
      if (!value(links)) return UsageError("--links needs absolute or relative");
      if (links == "absolute") {
        options.links = gallery::Links::Absolute;
      } else if (links == "relative") {
        options.links = gallery::Links::Relative;
      } else {
        return UsageError("--links takes absolute or relative, not " + base::Printable(links));
      }
    } else if (!only_folder && arg == "--open") {
      options.open = true;
    } else if (!only_folder && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + base::Printable(arg));
    } else if (options.folder.empty()) {
      options.folder = arg;
    } else {
      return UsageError("more than one folder given");
    }
  }
  if (options.folder.empty()) return UsageError("no folder given");
  return std::nullopt;
}

// The folder as an absolute path without "." or ".." parts or a trailing separator.
std::string AbsoluteFolder(const std::string& folder) {
  // A relative folder is resolved against the current directory. lexically_normal removes "." and
  // ".." by the text alone, without following links, and keeps a trailing separator, which the
  // loop then drops. The size check keeps "/" itself.
  std::string path = std::filesystem::absolute(folder).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Hands the page to the desktop's default program, without a shell between.
void OpenWithDesktop(const std::string& path) {
  // The path goes to xdg-open as a single argument, so spaces or shell characters in it need no
  // quoting.
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid;
  // Only a failure to start xdg-open is reported. The child is not waited for, so its own exit
  // status is never seen.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::cerr << "albumatic-build: cannot open " << base::Printable(path) << " with xdg-open\n";
  }
}

// Thumbnails are finished on worker threads, so Show may be called from any
// thread; the lock keeps two lines from mixing.
class ProgressBar {
 public:
  // Drawing is turned on only when stderr is a terminal. Output redirected to a file gets no
  // carriage-return lines.
  ProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  void Show(int done, int total) {
    // Total is 0 until the run has said how many pictures it will place, so thumbnails done before
    // then draw nothing.
    if (!enabled_ || total <= 0) return;
    std::lock_guard lock(mutex_);
    constexpr int kWidth = 40;
    // Widened to long long so that done × 40 cannot overflow an int. Example: 3 of 8 done gives
    // 120 / 8 = 15 filled cells.
    const int filled = static_cast<int>(static_cast<long long>(done) * kWidth / total);
    // The leading \r puts each bar over the last one on the same line.
    std::fprintf(stderr, "\r[%s%s] %d/%d thumbnails", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), done, total);
    std::fflush(stderr);
    shown_ = true;
  }
  void End() {
    std::lock_guard lock(mutex_);
    // The newline comes only when a bar was drawn, so the summary starts on a line of its own
    // without leaving an empty line.
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

 private:
  const bool enabled_;
  std::mutex mutex_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Help, version and usage errors end the program here, before the thumbnail engine starts.
  if (auto status = Parse(argc, argv, options)) return *status;
  // The engine is started before anything else is touched; if it fails, the program exits with
  // status 1.
  if (auto error = thumbs::StartEngine()) {
    std::cerr << "albumatic-build: " << error->message << "\n";
    return 1;
  }
  // A run ended by Ctrl+C or a kill leaves no half-written page or thumbnail behind.
  base::RemoveTemporariesOnSignals();

  // The same files as the window's, unless the command line names others.
  gallery::RunFiles files = gallery::RunFiles::ForProgram(base::ProgramFolder());
  // Only the two template paths are taken from the named folder. The settings file stays the
  // window's unless --settings is also given.
  if (!options.templates.empty()) {
    const gallery::RunFiles named = gallery::RunFiles::In(options.templates);
    files.header_template = named.header_template;
    files.footer_template = named.footer_template;
    files.shipped_header.clear();
    files.shipped_footer.clear();
  }
  if (!options.settings.empty()) {
    files.settings = options.settings;
    files.shipped_settings.clear();
  }

  // The folder is made absolute once, so the lists and the workspace see the same path.
  const std::string folder = AbsoluteFolder(options.folder);
  gallery::Workspace workspace(folder, files);
  // A folder that cannot be read ends the run with status 1 before any page is written.
  if (auto error = workspace.lists().MoveTo(folder)) {
    std::cerr << "albumatic-build: " << error->message << "\n";
    return 1;
  }
  // The patterns go to the same place the window's pattern box writes, after the lists have moved
  // to the folder.
  workspace.lists().Text5() = options.pattern;
  workspace.set_links(options.links);

  ProgressBar bar;
  gallery::BuildHooks hooks;
  hooks.search.message = [](const std::string& text) { std::cerr << text << "\n"; };
  // The run tells how many pictures it will place; the image control tells
  // how many thumbnails are done, which lags behind while workers are busy.
  std::atomic<int> total{0};
  // Only the picture count is kept; the first argument is not used here.
  hooks.run.progress = [&total](int, int pictures) { total = pictures; };
  // The callback can run on a worker thread, which is why ProgressBar::Show takes its lock.
  workspace.Gvbox1().SetDoneCallback([&bar, &total](int done) { bar.Show(done, total); });
  if (options.open) hooks.run.open_index = OpenWithDesktop;

  const gallery::BuildReport report = gallery::CreatePages(workspace, hooks);
  // The bar is ended before any report line, so no message is written onto the end of the bar.
  bar.End();

  if (!report.left_out.empty()) std::cerr << "albumatic-build: " << report.left_out << "\n";
  if (!report.skipped.empty()) {
    std::cerr << "albumatic-build: skipped " << report.skipped.size()
              << (report.skipped.size() == 1 ? " folder" : " folders")
              << " (unreadable, or a link the search does not follow):\n";
    for (const auto& skipped : report.skipped) std::cerr << "  " << skipped.reason << "\n";
  }
  for (const auto& problem : report.run.problems) {
    std::cerr << "albumatic-build: " << problem.message << "\n";
  }
  if (report.run.stopped) {
    std::cerr << "albumatic-build: " << report.run.stopped->message << "\n";
  }
  std::cout << report.run.pages_written << (report.run.pages_written == 1 ? " page" : " pages")
            << " written, " << report.run.pictures_placed
            << (report.run.pictures_placed == 1 ? " picture" : " pictures") << " placed, "
            << report.run.thumbnails_failed
            << (report.run.thumbnails_failed == 1 ? " thumbnail" : " thumbnails") << " failed, index page "
            << (report.run.index_finished ? base::Printable(report.run.index_path) : "not finished")
            << "\n";
  // The exit status depends only on the index page. Failed thumbnails, skipped folders and
  // problems still give 0 when the index was finished.
  return report.run.index_finished ? 0 : 1;
}
