/*
 * Regroups generated brushes in a forked child that has its own limit on open files, and checks
 * the reply, the brush and the file listing from the parent. RegroupUnderLimit sends the child's
 * printed text back through a pipe and its result as the exit status. The test then expects either
 * the exact refusal with the brush untouched, or the grouping that the model gives.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"
#include "support/textured_brush.hpp"

// A --regroup keeps one work file open for each texture: the host's limit on open files,
// lowered in a child process, decides how many textures a brush may have.

namespace qorvel {
namespace {

using testing::Session;

struct ChildReply {
  // Stays -1 when the pipe, the fork or the wait fails or a signal ends the child, so none of
  // these passes for a result of the command.
  int exitCode = -1;
  std::string standardError;
};

/// `--regroup=ORDER FILE` in a child whose limit on open files is `soft` and `hard`.
ChildReply RegroupUnderLimit(const std::string& file, const std::string& order, rlim_t soft,
                             rlim_t hard) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const rlimit limit{soft, hard};
    // Codes 99 and 98 mark a failure of the child's own setup or of its write to the pipe. _exit
    // skips the exit handlers and stream buffers that the child inherited from the test program.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(99);
    const CommandReply reply = testing::Regroup(file, order);
    const std::string text = reply.standardOutput + reply.standardError;
    const bool sent =
        ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? reply.exitCode : 98);
  }
  ::close(channel[1]);
  ChildReply reply;
  char block[4096];
  // Reading comes before waiting, as a child with more text than the pipe holds would block until
  // someone reads. The loop ends once no write end is open, which is why the parent closes its own
  // copy first.
  for (ssize_t got; (got = ::read(channel[0], block, sizeof block)) > 0;) {
    reply.standardError.append(block, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  // After a failed fork child is -1, which waitpid would take as a request for any child.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    reply.exitCode = WEXITSTATUS(status);
  }
  return reply;
}

TEST(RegroupOpenFileLimit, TexturesBeyondWhatTheHostLetsBeOpenAreRefusedWithNothingChanged) {
  // Each bound is tried on both sides: under a limit of 40, 24 textures pass and 25 are refused;
  // under 4096, 1008 pass and 1009 are refused. With 40 soft and 200 hard, a hundred textures fit
  // only if the command raises its soft limit itself.
  const struct {
    const char* what;
    int textures;
    rlim_t soft;
    rlim_t hard;
    std::string refusal;  ///< empty: regrouped
  } cases[] = {
      {"a hundred, room for 24", 100, 40, 40,
       "qorvel: brush.t3d: cannot regroup (100 textures, and the limit on open files leaves "
       "room for 24 work files)\n"},
      {"twenty-five, room for 24", 25, 40, 40,
       "qorvel: brush.t3d: cannot regroup (25 textures, and the limit on open files leaves "
       "room for 24 work files)\n"},
      {"twenty-four, room for 24", 24, 40, 40, ""},
      {"a hundred, the soft limit raised to the hard one", 100, 40, 200, ""},
      // Past the host's limit, the files the program can hold at once bound the count.
      {"1009, the program's own table of held files full", 1009, 4096, 4096,
       "qorvel: brush.t3d: cannot regroup (1009 textures, and the limit on open files leaves "
       "room for 1008 work files)\n"},
      {"1008, as many as the table holds", 1008, 4096, 4096, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    const std::vector<std::string> names = testing::GeneratedTextureNames(c.textures);
    const std::string brush = testing::TexturedBrush(names, 3 * c.textures);
    session.WriteFile("brush.t3d", brush);
    const std::vector<std::string> before = session.Files();

    // ORDER is the number of the last slot, so the model is given the last name.
    const ChildReply reply =
        RegroupUnderLimit("brush.t3d", std::to_string(c.textures), c.soft, c.hard);
    EXPECT_EQ(reply.standardError, c.refusal);
    EXPECT_EQ(reply.exitCode, c.refusal.empty() ? 0 : 1);
    const testing::ModelBrush model = testing::ParseModelBrush(brush);
    const std::string expected =
        c.refusal.empty() ? testing::ModelRegroup(model, {names.back()}) : brush;
    EXPECT_TRUE(session.ReadFile("brush.t3d") == expected) << "the brush is not as it should be";
    EXPECT_EQ(session.Files(), before);
  }
}

}  // namespace
}  // namespace qorvel
