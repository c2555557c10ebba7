/*
 * Builds a window over a sandbox that holds a program folder with the shipped resources and a
 * pictures folder. The optional prepare callback runs after the files are copied but before the
 * Environment is assembled, so it can change drives or files the window reads on start. Messages,
 * opened documents and quit requests are recorded in the fixture's fields instead of reaching the
 * desktop.
 */
#include "app/tests/window_fixture.h"

#include <QCursor>
#include <QGuiApplication>

#include <filesystem>

namespace app::testing {

WindowFixture::WindowFixture(const QLocale& locale, const std::function<void(WindowFixture&)>& prepare,
                             gallery::Workspace::ImageControlFactory make_image_control) {
  namespace fs = std::filesystem;
  fs::create_directories(ProgramFolder());
  fs::create_directories(Pictures());
  for (const char* name : {"zq2.htm", "th_foot.htm", "qvsettings.ins"}) {
    fs::copy_file(fs::path(ALBUMATIC_RESOURCES_DIR) / name, fs::path(ProgramFolder()) / name);
  }
  if (prepare) prepare(*this);
  Environment env;
  env.start_folder = Pictures();
  env.drives = drives;
  env.program_folder = ProgramFolder();
  env.locale = locale;
  env.messages = &messages;
  // Stores each opened path together with the pointer shape at that moment; the shape is the arrow
  // when no override cursor is set.
  env.open_document = [this](const std::string& path) {
    opened.push_back(path);
    const QCursor* pointer = QGuiApplication::overrideCursor();
    pointer_at_open.push_back(pointer ? pointer->shape() : Qt::ArrowCursor);
  };
  env.quit = [this] { ++quit_count; };
  env.make_image_control = std::move(make_image_control);
  window_ = std::make_unique<FrmSettings>(std::move(env));
}

void MakePictures(const WindowFixture& fixture, const std::vector<std::string>& relatives) {
  for (const std::string& relative : relatives) {
    const std::string path = fixture.Pictures() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const auto dot = relative.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : relative.substr(dot);
    // Only these three extensions get a real 4×3 picture; any other name gets a text file, so the
    // window sees a file it cannot read as a picture.
    if (ext == ".jpg" || ext == ".gif" || ext == ".png") {
      testing_support::MakePicture(path, 4, 3);
    } else {
      fixture.sandbox().Write("pictures/" + relative, "not a picture");
    }
  }
}

}  // namespace app::testing
