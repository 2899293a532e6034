// The progress line: drawn in place once more than one file is found, erased
// at the end, never drawn when disabled.
#include <gtest/gtest.h>

#include <sstream>

#include "scan/progress_line.h"

namespace idscout::scan {
namespace {

TEST(ProgressLine, TextCountsFilesBytesAndTime) {
  EXPECT_EQ(progress_text(3, 40, 1536 * 1024, 10 * 1024 * 1024, std::chrono::seconds(125)),
            "3/40 files, 1.5/10.0 MB, 2:05");
}

TEST(ProgressLine, DrawnInPlaceFromTheSecondFileAndErasedAtTheEnd) {
  std::ostringstream out;
  {
    progress_line line(out, true);
    line.found(100);
    line.draw();
    EXPECT_EQ(out.str(), "") << "one file found: nothing to show";
    line.found(100);
    line.draw();
    const std::string drawn = "\r0/2 files, 0.0/0.0 MB, 0:00";
    EXPECT_EQ(out.str(), drawn);
    line.finish();
    EXPECT_EQ(out.str(), drawn + "\r" + std::string(drawn.size() - 1, ' ') + "\r");
    line.draw();
  }
  EXPECT_EQ(out.str().back(), '\r') << "nothing drawn after the end";
}

TEST(ProgressLine, NothingWhenDisabled) {
  std::ostringstream out;
  {
    progress_line line(out, false);
    for (int i = 0; i < 5; ++i) line.found(1);
    line.draw();
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace idscout::scan
