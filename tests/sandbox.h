#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace thumbs {
class ImageControl;
}

namespace testing_support {

// A fresh folder under /tmp, removed with everything in it at the end. It is
// open to every user, so that tests can run parts of themselves unprivileged.
class SandboxDir {
 public:
  SandboxDir();
  ~SandboxDir();
  SandboxDir(const SandboxDir&) = delete;
  SandboxDir& operator=(const SandboxDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Creates each file (with a few bytes) and the folders above it; a name
  // ending in "/" makes a folder.
  void Fill(const std::vector<std::string>& relatives) const;
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Names in a folder, sorted, dot files included.
  std::vector<std::string> List(const std::string& relative = "") const;

 private:
  std::string path_;
};

// Writes a real picture of the given size, in the format the extension names
// (.jpg, .png, .gif, .tif, ...), through libvips.
void MakePicture(const std::string& path, int width, int height);
// Saves the picture at `from` as `to` in ImageMagick's `format` (bmp, pcx,
// tga, ...). It runs in another process with ImageMagick's own settings,
// since this process runs ImageMagick under the program's policy, which lets
// it read the older formats but never write them.
void SaveWithImageMagick(const std::string& from, const std::string& to, const std::string& format);
// A photo stored on its side with EXIF orientation 6, as a camera held
// upright stores it: upright it is 60 wide and 80 high, red at the top and
// blue at the bottom.
void MakeSidewaysPhoto(const std::string& path);
// Width and height of a picture file, or {0, 0} when it cannot be read.
std::pair<int, int> PictureSize(const std::string& path);

// Runs `body` in a child process; when this process is root, the child first
// becomes an unprivileged user, so that file permissions apply to it. Gives
// the child's exit status, or -1 when it did not exit normally. The body can
// reach only what that user can: to run a program, use RunCommandUnprivileged.
int RunUnprivileged(const std::function<int()>& body);

// Splits page bytes into lines at CR LF.
std::vector<std::string> Lines(const std::string& bytes);

// Runs a command with arguments, no shell; gives exit status and captures output.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};
CommandResult RunCommand(const std::vector<std::string>& argv);

// Runs a program as RunCommand does, as an unprivileged user when this
// process is root. The program runs from a copy in a scratch folder that the
// user can reach, with the settings file, templates and policy that lay
// beside it, so a program under a folder closed to that user still runs.
CommandResult RunCommandUnprivileged(std::vector<std::string> argv);

// "%XX" sequences as the bytes they stand for, as a browser reads an href or
// a file URL's path; everything else as it is.
std::string PercentDecode(std::string_view text);

// The settings file as it ships beside the program.
std::string DefaultSettingsText();

// Has `control` make the thumbnail of `picture` at `thumbnail` for `box`, and
// waits for it. Gives the failure whether WriteThumbnail gave it at once or
// Finish gave it later, from a worker.
base::Status FinishThumbnail(thumbs::ImageControl& control, const std::string& picture,
                             const std::string& thumbnail, int box = 100);

}  // namespace testing_support
