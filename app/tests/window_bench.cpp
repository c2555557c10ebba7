// Times the window's folder search against the core's search on one tree:
//   albumatic-window-bench TREE [ROUNDS]
// Run it under a real display (xvfb-run) so that the lists really paint.
// Both builds stop right after the search: the program folder holds no
// settings file, so the run ends at its first step. Prints one line per
// round and a summary line with the medians:
//   median window S s core S s ratio R paints P first_paint_entries N
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/frm_settings.h"
#include "app/list_views.h"
#include "app/tests/window_fixture.h"
#include "gallery/build_command.h"
#include "tests/sandbox.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts paints of the found-files list and how many entries it held at each.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(app::FoundView* list) : list_(list) {}
  std::vector<int> counts;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) counts.push_back(list_->Count());
    return false;
  }

 private:
  app::FoundView* list_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2) {
    std::fprintf(stderr, "usage: albumatic-window-bench TREE [ROUNDS]\n");
    return 2;
  }
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string pattern = "*.jpg;*.gif";
  testing_support::SandboxDir program;  // no settings file: each run stops after the search

  app::testing::RecordingMessageBoxes messages;
  app::Environment env;
  env.start_folder = tree;
  env.drives = {"/"};
  env.program_folder = program.path();
  env.messages = &messages;
  app::FrmSettings window(env);
  window.ShowCentred();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  auto* list = window.findChild<app::FoundView*>(QStringLiteral("List1"));
  PaintWatch watch(list);
  list->viewport()->installEventFilter(&watch);

  {
    // What the event loop alone costs per folder, with nothing to do.
    QElapsedTimer clock;
    const double cpu = CpuSeconds();
    clock.start();
    for (int i = 0; i < 4000; ++i) QCoreApplication::processEvents();
    std::printf("4000 idle turns of the event loop: %.3f s (cpu %.3f)\n", clock.nsecsElapsed() / 1e9,
                CpuSeconds() - cpu);
  }
  std::vector<double> window_wall, window_cpu, core_wall, core_cpu;
  size_t paints = 0;
  int first_paint_entries = -1;
  int entries = 0;
  for (int round = 0; round < rounds; ++round) {
    // The window, as a click on "&Create Pages" runs it.
    watch.counts.clear();
    messages.shown.clear();
    QElapsedTimer clock;
    double cpu = CpuSeconds();
    clock.start();
    if (round == 0 && qEnvironmentVariableIsSet("BENCH_SHOT")) {
      QTimer::singleShot(1500, [] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("BENCH_SHOT"));
      });
    }
    window.CreatePages();
    window_wall.push_back(clock.nsecsElapsed() / 1e9);
    window_cpu.push_back(CpuSeconds() - cpu);
    entries = list->Count();
    paints = watch.counts.size();
    for (int count : watch.counts) {
      if (count > 0) {
        first_paint_entries = count;
        break;
      }
    }
    QTest::qWait(100);

    // The core alone, as albumatic-build runs it.
    gallery::Workspace workspace(tree, gallery::RunFiles::In(program.path()));
    if (workspace.lists().MoveTo(tree)) return 1;
    workspace.lists().Text5() = pattern;
    cpu = CpuSeconds();
    clock.restart();
    const gallery::BuildReport report = gallery::CreatePages(workspace, {});
    core_wall.push_back(clock.nsecsElapsed() / 1e9);
    core_cpu.push_back(CpuSeconds() - cpu);
    if (workspace.found().Count() != entries) {
      std::fprintf(stderr, "the window found %d entries, the core %d\n", entries, workspace.found().Count());
      return 1;
    }
    std::printf("round %d window %.3f s (cpu %.3f) core %.3f s (cpu %.3f) entries %d paints %zu\n", round + 1,
                window_wall.back(), window_cpu.back(), core_wall.back(), core_cpu.back(), entries, paints);
    std::fflush(stdout);
  }
  const double window_median = Median(window_wall);
  const double core_median = Median(core_wall);
  std::printf("median window %.3f s core %.3f s ratio %.2f cpu_ratio %.2f paints %zu first_paint_entries %d\n",
              window_median, core_median, window_median / core_median, Median(window_cpu) / Median(core_cpu),
              paints, first_paint_entries);
  return 0;
}
