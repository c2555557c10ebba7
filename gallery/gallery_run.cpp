#include "gallery/gallery_run.h"

#include <map>

#include "base/file.h"
#include "base/folder_tree.h"
#include "base/text.h"
#include "gallery/names.h"
#include "gallery/page_text.h"
#include "settings/gallery_settings.h"

namespace gallery {
namespace {

// Templates are copied into every page; a larger one is a mistake, not a header.
constexpr uint64_t kMaxTemplateBytes = 4 * 1024 * 1024;
// The image control always gets this box, whatever the settings say.
constexpr int16_t kThumbnailSizeValue = 100;

// A page under construction: its lines go to a temporary file that replaces
// the page only once it is whole.
class PageWriter {
 public:
  // The page goes into its folder as the run's tree holds it open.
  base::Status Create(base::FolderTree& tree, const std::string& path) {
    text_.clear();
    const SplitPath split(path);
    auto folder = tree.Open(split.folder);
    if (!folder) return folder.error();
    return file_.Create(std::move(*folder), split.name);
  }
  bool IsOpen() const { return file_.IsOpen(); }
  void Line(const std::string& text) {
    text_ += text;
    text_ += "\r\n";
  }
  void Lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) Line(line);
  }
  base::Status Close() {
    // A re-run over an unchanged tree writes every page as it already is.
    // Leaving such a page alone gives the same bytes, and spares ext4 the
    // flush that it forces on every rename over an existing file, which
    // would be most of the time of a re-run.
    if (file_.TargetHolds(text_)) {
      file_.Discard();
      return std::nullopt;
    }
    file_.Append(text_);
    return file_.Commit();
  }

 private:
  base::AtomicFile file_;
  std::string text_;
};

// The page count for c pictures at p per page: the truncated quotient, plus
// one when the real quotient is larger.
int PageCount(int c, int p) {
  const int q = c / p;
  return (static_cast<double>(c) / p > q) ? q + 1 : q;
}

class Run {
 public:
  Run(collect::FoundFileList& found, const std::string& folder_list_path,
      thumbs::ImageControl& gvbox1, GalleryModule& module, const RunFiles& files,
      const RunHooks& hooks, Links links)
      : found_(found),
        folder_list_path_(folder_list_path),
        gvbox1_(gvbox1),
        module_(module),
        files_(files),
        hooks_(hooks),
        links_(links),
        tree_(folder_list_path, [this](const base::OpenFolder& folder) { RemoveLeftovers(folder); }) {}

  RunReport Go() {
    Execute();
    return std::move(report_);
  }

 private:
  // Until the first picture is placed a failure stops the run; after that it
  // is noted and the run goes on. True means: stop.
  bool Failed(base::Error error) {
    if (!passing_over_) {
      report_.stopped = std::move(error);
      return true;
    }
    report_.problems.push_back(std::move(error));
    return false;
  }

  // Temporary files of ours that a killed run left in a folder go the first
  // time this run writes there.
  void RemoveLeftovers(const base::OpenFolder& folder) {
    const int removed = base::RemoveLeftoverTemporaries(folder, IsGalleryFileName);
    if (removed > 0) {
      report_.problems.push_back({base::ErrorCode::kLeftovers,
                                  "removed " + std::to_string(removed) + " temporary " +
                                      (removed == 1 ? "file" : "files") + " that an earlier run left in " +
                                      base::Printable(folder.path())});
    }
  }

  bool ReadFooter() {
    const std::string& footer_path = FileToRead(files_.footer_template, files_.shipped_footer);
    auto footer = base::ReadWholeFile(footer_path, kMaxTemplateBytes);
    if (footer) {
      module_.footer_text = std::move(*footer);
      if (module_.footer_text.empty() && !warned_empty_footer_) {
        warned_empty_footer_ = true;
        report_.problems.push_back({base::ErrorCode::kEmptyTemplate,
                                    "the footer template " + base::Printable(footer_path) +
                                        " is empty; pages end with an empty line"});
      }
      return true;
    }
    return !Failed({footer.error().code, "cannot read the footer template: " + footer.error().message});
  }

  // The skip rules: a thumbnail, gallery page 1 of an earlier run, or no picture.
  bool Placeable(const std::string& entry, int16_t picture_type_flag) const {
    return !IsThumbnailName(entry) && entry.find(first_page_path_) == std::string::npos &&
           picture_type_flag == 0;
  }

  void Execute() {
    const std::string entry0 = found_.Count() > 0 ? found_.Entry(0) : std::string();
    current_folder_ = SplitPath(entry0).folder;

    settings_path_ = FileToRead(files_.settings, files_.shipped_settings);
    auto settings = settings::ReadSettings(settings_path_);
    if (!settings) {
      base::Error error = settings.error();
      if (error.code == base::ErrorCode::kNotFound) {
        if (!files_.shipped_settings.empty()) {
          error.message += " (nor are there default settings in " + base::Printable(files_.shipped_settings) + ")";
        }
        error.message += "; \"&Ok\" in the window writes it";
      }
      Failed(std::move(error));
      return;
    }
    settings_ = std::move(*settings);
    name_flag_ = settings_.NameInCode == "TRUE";
    size_flag_ = settings_.SizeInCode == "TRUE";
    decimal_separator_ = UserDecimalSeparator();

    report_.index_path = IndexPath(folder_list_path_);
    gallery_folder_ = SplitPath(report_.index_path).folder;
    index_links_ = LinksOf(report_.index_path);
    gvbox1_.SetBoxSize(kThumbnailSizeValue);
    gvbox1_.SetBoxSize(0);

    const std::string& header_path = FileToRead(files_.header_template, files_.shipped_header);
    auto header = base::ReadWholeFile(header_path, kMaxTemplateBytes);
    if (!header) {
      Failed({header.error().code, "cannot read the header template: " + header.error().message});
      return;
    }
    header_text_ = std::move(*header);
    if (header_text_.empty()) {
      report_.problems.push_back({base::ErrorCode::kEmptyTemplate,
                                  "the header template " + base::Printable(header_path) +
                                      " is empty; pages begin with an empty line"});
    }

    first_page_path_ = GalleryPagePath(current_folder_, 1);
    if (auto error = index_.Create(tree_, report_.index_path); error && Failed(*error)) return;
    index_.Lines(IndexHead());

    // A negative count would give no page at all and leave every picture
    // without a thumbnail, without a word; it is refused like 0.
    if (settings_.ThumbsPerPage <= 0) {
      Failed({base::ErrorCode::kDivideByZero,
              "the settings file " + base::Printable(settings_path_) + " asks for " +
                  std::to_string(settings_.ThumbsPerPage) + " thumbnails per page"});
      return;
    }
    // Only entries that the scan will place count, so a folder that holds
    // thumbnails of an earlier run gives no empty trailing pages.
    int placeable = 0;
    for (const auto& entry : found_.Entries()) placeable += Placeable(entry, CheckPictureType(entry)) ? 1 : 0;
    total_pictures_ = placeable;
    page_count_ = PageCount(placeable, settings_.ThumbsPerPage);
    // The total is known before the first thumbnail: a progress bar can start at 0 of it.
    if (hooks_.progress) hooks_.progress(0, total_pictures_);

    for (int n = 1; n <= page_count_; ++n) {
      if (!WritePage(n)) return;
    }
    Finish();
  }

  // One gallery page. False means the run stopped.
  bool WritePage(int n) {
    const std::string page_path = GalleryPagePath(current_folder_, n);
    page_paths_[n] = page_path;
    index_.Line(LinkLine(page_path, n, index_links_));
    page_links_ = LinksOf(page_path);

    PageWriter page;
    if (auto error = page.Create(tree_, page_path); error && Failed(*error)) return false;
    page.Lines(PageHead(header_text_, settings_.TableCaption, settings_.TableBorder));

    cell_counter_ = 0;
    Scan(page);

    page.Line(kTableEndLine);
    page.Line(NavigationLine(n));
    if (!ReadFooter()) return false;
    page.Line(module_.footer_text);
    if (page.IsOpen()) {
      if (auto error = page.Close()) {
        if (Failed(*error)) return false;
      } else {
        ++report_.pages_written;
      }
    }
    placed_on_page_ = 0;
    return true;
  }

  void Scan(PageWriter& page) {
    const int last = found_.Count() - 1;
    for (int i = next_index_; i <= last; ++i) {
      if (placed_on_page_ == settings_.ThumbsPerPage) return;
      found_.Select(i);
      const std::string entry = found_.Entry(i);
      if (MeasureSize(entry)) {
        module_.PictureTypeFlag = CheckPictureType(entry);
        if (Placeable(entry, module_.PictureTypeFlag)) PlacePicture(page, entry);
      }
      if (hooks_.repaint) hooks_.repaint();
      next_index_ = i + 1;
    }
  }

  // Sets the size text from the entry's length when the size flag is on.
  // False when the file cannot be measured before any picture is placed: a
  // file that went away or cannot be reached since the search costs its own
  // cell, not the whole gallery.
  bool MeasureSize(const std::string& entry) {
    if (!size_flag_) return true;
    auto length = base::FileLength(entry);
    if (length) {
      size_text_ = SizeText(*length, decimal_separator_);
    } else if (passing_over_) {
      // The size of the picture before would be a wrong size: the cell gets none.
      size_text_.clear();
      Failed(length.error());
    } else {
      report_.problems.push_back(length.error());
      return false;
    }
    return true;
  }

  void PlacePicture(PageWriter& page, const std::string& entry) {
    gvbox1_.SetBoxSize(kThumbnailSizeValue);
    gvbox1_.SetBoxSize(0);
    passing_over_ = true;
    gvbox1_.SetPicture(entry);
    SplitPath split(entry);
    current_folder_ = split.folder;
    // The thumbnail goes into the folder as this run holds it open; one that
    // has become a link since the search gets none.
    auto folder = tree_.Open(current_folder_);
    if (!folder) {
      ++report_.thumbnails_failed;
      report_.problems.push_back(folder.error());
    } else {
      gvbox1_.SetThumbnailFolder(std::move(*folder));
      if (auto error = gvbox1_.WriteThumbnail(ThumbnailPath(current_folder_, split.name))) {
        ++report_.thumbnails_failed;
        report_.problems.push_back(std::move(*error));
      }
    }
    ++handed_over_;
    if (hooks_.progress) hooks_.progress(handed_over_, total_pictures_);
    std::string name_text;
    if (name_flag_) name_text = links_ == Links::Relative ? RelativePath(gallery_folder_, entry) : entry;
    page.Line(CellLine(current_folder_, split.name, name_text, size_text_, page_links_));
    if (cell_counter_ == settings_.TableCols - 1) {
      page.Line(kRowBreakLine);
      cell_counter_ = -1;
    }
    ++cell_counter_;
    ++placed_on_page_;
    ++report_.pictures_placed;
  }

  std::string NavigationLine(int n) const {
    const std::string next = GalleryPagePath(current_folder_, n + 1);
    if (page_count_ == 1) return LonePageLine(report_.index_path, page_links_);
    if (n == 1) return FirstPageLine(report_.index_path, next, page_links_);
    const std::string& previous = page_paths_.at(n - 1);
    if (n == page_count_) return LastPageLine(previous, page_links_);
    return MiddlePageLine(previous, next, page_links_);
  }

  // The links of the page at `page_path`.
  LinkForm LinksOf(const std::string& page_path) const {
    if (links_ == Links::Absolute) return {};
    return LinkForm::RelativeTo(SplitPath(page_path).folder);
  }

  void Finish() {
    const auto tail = IndexTail(module_.footer_text);
    for (int i = 0; i < 3; ++i) index_.Line(tail[i]);
    if (!ReadFooter()) return;
    const auto rest = IndexTail(module_.footer_text);
    for (size_t i = 3; i < rest.size(); ++i) index_.Line(rest[i]);

    // The index must not show a thumbnail that is still being made.
    gvbox1_.SetWaitCallback(hooks_.repaint);
    for (const auto& failure : gvbox1_.Finish()) {
      ++report_.thumbnails_failed;
      report_.problems.push_back(failure.error);
    }
    gvbox1_.SetThumbnailFolder(nullptr);
    if (auto error = index_.Close()) {
      Failed(*error);
      return;
    }
    report_.index_finished = true;
    if (hooks_.open_index) hooks_.open_index(report_.index_path);
  }

  collect::FoundFileList& found_;
  const std::string& folder_list_path_;
  thumbs::ImageControl& gvbox1_;
  GalleryModule& module_;
  const RunFiles& files_;
  const RunHooks& hooks_;
  const Links links_;
  base::FolderTree tree_;

  RunReport report_;
  settings::StoredSettings settings_;
  std::string settings_path_;  // the file the settings were read from
  bool name_flag_ = false;
  bool size_flag_ = false;
  char decimal_separator_ = '.';
  bool passing_over_ = false;
  bool warned_empty_footer_ = false;
  std::string current_folder_;
  // The folder the gallery is made of, where the index page lies.
  std::string gallery_folder_;
  LinkForm index_links_;
  LinkForm page_links_;
  std::string first_page_path_;
  std::string header_text_;
  std::string size_text_;
  PageWriter index_;
  std::map<int, std::string> page_paths_;
  int page_count_ = 0;
  int next_index_ = 0;
  int placed_on_page_ = 0;
  int cell_counter_ = 0;
  int total_pictures_ = 0;
  int handed_over_ = 0;
};

}  // namespace

RunFiles RunFiles::In(const std::string& folder) {
  RunFiles files;
  files.settings = base::JoinPath(folder, settings::kSettingsFileName);
  files.header_template = base::JoinPath(folder, kHeaderTemplateName);
  files.footer_template = base::JoinPath(folder, kFooterTemplateName);
  return files;
}

RunReport BuildGallery(collect::FoundFileList& found, const std::string& folder_list_path,
                       thumbs::ImageControl& gvbox1, GalleryModule& module, const RunFiles& files,
                       const RunHooks& hooks, Links links) {
  return Run(found, folder_list_path, gvbox1, module, files, hooks, links).Go();
}

}  // namespace gallery
