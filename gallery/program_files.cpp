// Where the program keeps the settings file and the templates, for the
// window and albumatic-build alike.
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "gallery/gallery_run.h"
#include "settings/gallery_settings.h"

namespace gallery {
namespace {

// A copy of the program that the user keeps for themselves: the folder is
// theirs and holds the program's own settings file.
bool KeepsSettingsBeside(const std::string& program_folder) {
  struct stat st {};
  return ::stat(program_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         base::Exists(base::JoinPath(program_folder, settings::kSettingsFileName));
}

}  // namespace

RunFiles RunFiles::ForProgram(const std::string& program_folder, const std::string& user_folder) {
  if (KeepsSettingsBeside(program_folder)) return In(program_folder);
  RunFiles files = In(user_folder);
  const RunFiles shipped = In(base::ShippedFolder(program_folder));
  files.shipped_settings = shipped.settings;
  files.shipped_header = shipped.header_template;
  files.shipped_footer = shipped.footer_template;
  return files;
}

RunFiles RunFiles::ForProgram(const std::string& program_folder) {
  return ForProgram(program_folder, UserSettingsFolder());
}

std::string UserSettingsFolder() { return base::JoinPath(base::UserConfigFolder(), "albumatic"); }

const std::string& FileToRead(const std::string& own, const std::string& shipped) {
  if (shipped.empty() || base::Exists(own) || !base::Exists(shipped)) return own;
  return shipped;
}

}  // namespace gallery
