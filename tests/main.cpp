// The core's test program: the picture engine starts in main, as in the programs.
#include <gtest/gtest.h>

#include "thumbs/engine.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (auto error = thumbs::StartEngine()) {
    std::fprintf(stderr, "%s\n", error->message.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
