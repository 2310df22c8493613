// The launcher's program as built, started as a user would start it: what it
// says before any window opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/command_line.h"

namespace {

struct Outcome {
  int exitCode = -1;  // 128 + the signal when one ended it
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The built rivolet with `arguments` and nothing but `environment`.
Outcome RunRivolet(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
  const std::string program = VELMORIA_BIN_DIR "/rivolet";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  Outcome outcome;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return outcome;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Its output is a line or two, far below what a pipe holds.
  outcome.out = ReadAll(out[0]);
  outcome.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST(BuiltLauncherTest, WithoutADisplayItSaysSoInOneLine) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}}) {
    const Outcome outcome = RunRivolet({"-p", "/tmp/list.qpl"}, environment);
    EXPECT_EQ(outcome.exitCode, rivolet::kExitNoDisplay);
    EXPECT_EQ(outcome.err, rivolet::NoDisplayLine() + "\n");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(BuiltLauncherTest, HelpPrintsTheUsageWithoutAnyWindow) {
  for (const char* option : {"--help", "-h"}) {
    const Outcome outcome = RunRivolet({option}, {});
    EXPECT_EQ(outcome.exitCode, 0) << option;
    EXPECT_EQ(outcome.out, rivolet::kUsage) << option;
    EXPECT_EQ(outcome.err, "") << option;
  }
}

}  // namespace
