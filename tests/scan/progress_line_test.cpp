// The progress line: drawn in place once more than one item is found, erased
// for a record and at the end, never drawn when disabled.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "scan/progress_line.h"

namespace idscout::scan {
namespace {

TEST(ProgressLine, TextCountsFilesWithTheirBytesAndInfobasesApart) {
  // The counts are files done and found, bytes done and found, then infobases done and found. A
  // megabyte is 1024 * 1024 bytes, so 1536 * 1024 shows as 1.5, and 125 seconds show as 2:05. A
  // unit of which nothing was found is left out.
  const struct {
    progress_counts counts;
    const char* text;
  } cases[] = {
      {{3, 40, 1536 * 1024, 10 * 1024 * 1024, 0, 0}, "3/40 files, 1.5/10.0 MB, 2:05"},
      {{0, 0, 0, 0, 2, 7}, "2/7 infobases, 2:05"},
      {{1, 2, 0, 1024 * 1024, 3, 5}, "1/2 files, 0.0/1.0 MB, 3/5 infobases, 2:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_text(c.counts, std::chrono::seconds(125)), c.text);
}

TEST(ProgressLine, DrawnInPlaceFromTheSecondFileAndErasedAtTheEnd) {
  std::ostringstream out;
  {
    progress_line line(out, progress_display::shown);
    line.found(progress_unit::file, 100);
    line.draw();
    EXPECT_EQ(out.str(), "") << "one file found: nothing to show";
    line.found(progress_unit::file, 100);
    line.draw();
    const std::string drawn = "\r0/2 files, 0.0/0.0 MB, 0:00";
    EXPECT_EQ(out.str(), drawn);
    // The carriage return takes no column, so one blank fewer than the bytes drawn covers the text
    // exactly.
    const std::string erased = "\r" + std::string(drawn.size() - 1, ' ') + "\r";
    line.clear();
    EXPECT_EQ(out.str(), drawn + erased) << "cleared for a record";
    line.clear();
    EXPECT_EQ(out.str(), drawn + erased) << "nothing shown, nothing to erase";
    line.draw();
    EXPECT_EQ(out.str(), drawn + erased) << "drawn again no sooner than a tenth of a second later";
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    line.done(progress_unit::file, 100);
    line.draw();
    const std::string again = out.str().substr((drawn + erased).size());
    // The elapsed time is left out of the comparison, since a slow machine may show more than
    // 0:00.
    EXPECT_EQ(again.substr(0, 24), "\r1/2 files, 0.0/0.0 MB, ") << again;
    line.finish();
    EXPECT_EQ(out.str(), drawn + erased + again + "\r" + std::string(again.size() - 1, ' ') + "\r");
    line.draw();
  }
  // Checked after the scope, so that whatever the destructor writes is covered too.
  EXPECT_EQ(out.str().back(), '\r') << "nothing drawn after the end";
}

TEST(ProgressLine, NothingWhenDisabled) {
  std::ostringstream out;
  {
    progress_line line(out, progress_display::hidden);
    // Five files are past the point where a shown line would appear, so only the display setting
    // keeps it silent.
    for (int i = 0; i < 5; ++i) line.found(progress_unit::file, 1);
    line.draw();
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace idscout::scan
