#include "export/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace vif {
namespace {

// What the line wrote into a pipe.
std::string Drain(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

TEST(ProgressLine, RewritesItselfInPlaceEachTenthAndWipesItselfAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  {
    ProgressLine line(fds[1], "show.gif", 25'008'725'345);
    line.Update(0);
    line.Update(50'000'000);  // the same tenth: nothing new to say
    line.Update(12'345'000'000);
    EXPECT_EQ(Drain(fds[0]),
              "\rvif-intro: writing show.gif, 0.0 s of 25.0 s\x1b[K"
              "\rvif-intro: writing show.gif, 12.3 s of 25.0 s\x1b[K");
  }  // gone with the export, success or not
  EXPECT_EQ(Drain(fds[0]), "\r\x1b[K");
  close(fds[0]);
  close(fds[1]);
}

TEST(ProgressLine, WithoutATotalShowsTheTimeDoneAndNeverRunsPastIt) {
  EXPECT_EQ(ProgressLine(-1, "a.mp4", 0).Text(61'990'000'000), "vif-intro: writing a.mp4, 61.9 s");
  EXPECT_EQ(ProgressLine(-1, "a.mp4", 2'000'000'000).Text(7'000'000'000), "vif-intro: writing a.mp4, 2.0 s of 2.0 s");
}

}  // namespace
}  // namespace vif
