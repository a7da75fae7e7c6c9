// The start-up questions as a terminal that knows only what it knows shows
// them: pyte (Debian's python3-pyte) prints an application program command
// (kitty's graphics) and a control sequence with an intermediate byte (the
// mode request's '$') as text. None of the questions may reach its screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "scoped_env.h"
#include "terminal/terminal_session.h"
#include "terminal/test_session_clock.h"

namespace vif {
namespace {

using test::ScopedEnv;

constexpr const char* kPython = "/usr/bin/python3";

bool PyteInstalled() {
  const std::string check = std::string(kPython) + " -c 'import pyte' 2>/dev/null";
  return std::system(check.c_str()) == 0;
}

// Runs the session's questions on a pty whose terminal is pyte: a prompt,
// the questions with pyte's answers, then the first text the show writes
// and the end mark. Returns pyte's screen.
std::string PyteScreenAfterQuestions(TerminalView wanted, const TerminalSetting& setting) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 50;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(slave);
    const std::string fd = std::to_string(master);
    const std::string script = std::string(VIF_TEST_DIR) + "/terminal/questions/pyte_terminal.py";
    execl(kPython, kPython, script.c_str(), fd.c_str(), "80", "50", "|", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(master);
  {
    TestSessionClock clock(kPatientMs);
    std::string error;
    auto session = TerminalSession::Open(slave, slave, error, &clock);
    EXPECT_NE(session, nullptr) << error;
    if (session) {
      EXPECT_EQ(write(slave, "$ ", 2), 2);
      session->Query(wanted, setting);
      EXPECT_FALSE(session->replies_outstanding()) << "pyte answers the cursor and the attributes";
      session->Restore();
    }
  }
  EXPECT_EQ(write(slave, "LoaD|", 5), 5);
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  close(slave);
  return screen;
}

TEST(PyteQuestions, NoQuestionReachesTheScreenAsText) {
  if (!PyteInstalled()) GTEST_SKIP() << "python3-pyte is not installed (scripts/install-deps.sh test installs it)";
  ScopedEnv term("TERM", "xterm-256color");
  TerminalSetting sixteen;
  sixteen.sixteen_colours = true;
  struct Case {
    const char* name;
    TerminalView wanted;
    TerminalSetting setting;
  };
  const Case cases[] = {
      {"as it starts", TerminalView::kAuto, {}},
      {"--pixels", TerminalView::kPixels, {}},
      {"--cells", TerminalView::kCells, {}},
      {"16 colours", TerminalView::kAuto, sixteen},
  };
  for (const Case& c : cases) EXPECT_EQ(PyteScreenAfterQuestions(c.wanted, c.setting), "$ LoaD|\ncursor 7 0\n") << c.name;
}

// What pyte would have shown had the questions gone to it unasked: the
// fault the rounds keep away, so that the test above can fail.
TEST(PyteQuestions, TheQuestionsAPyteTerminalMustNotGet) {
  if (!PyteInstalled()) GTEST_SKIP() << "python3-pyte is not installed (scripts/install-deps.sh test installs it)";
  ScopedEnv term("TERM", "xterm-256color");
  TerminalSetting kitty_by_term;  // as if TERM had named kitty
  kitty_by_term.kitty_by_term = true;
  kitty_by_term.modes_by_term = true;
  EXPECT_EQ(PyteScreenAfterQuestions(TerminalView::kAuto, kitty_by_term),
            "$ pGi=7301,s=1,v=1,a=q,t=d,f=24;AAAAGi=7302,s=1,v=1,a=t,t=d,f=24,q=2;AAAAGi=7302\n"
            ",r=1,s=1,v=1,a=f,f=24;AAAAGa=d,d=I,i=7302,q=2LoaD|\ncursor 50 1\n");
}

}  // namespace
}  // namespace vif
