// The built tool as a process of its own: for what only a real process
// shows (its standard output's end, signals, runs side by side).
#ifndef VUDARIDO_TESTS_TOOL_PROCESS_H
#define VUDARIDO_TESTS_TOOL_PROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace vtest {

// Standard output closed, as `>&-` leaves it.
constexpr int kOutClosed = -2;

// Starts the tool with `args`: standard output to `outFd` (when -1, to the
// file `outPath`; kOutClosed: closed), standard error to the file `errPath`.
// Returns its pid, or -1.
inline pid_t SpawnTool(const std::vector<std::string> &args, int outFd, const std::string &outPath,
                       const std::string &errPath) {
  std::vector<std::string> storage{VUDARIDO_BINARY};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : storage)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else if (outFd == kOutClosed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, VUDARIDO_BINARY, &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of a started tool; 128 + N when signal N ended it, -1 when
// it cannot be had.
inline int WaitTool(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string FileText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct ToolResult {
  int status = -1;
  std::string out; // empty when standard output went to a descriptor
  std::string err;
};

// One run of the tool, to its end; the two files hold its output after.
inline ToolResult RunTool(const std::vector<std::string> &args, int outFd,
                          const std::string &outPath, const std::string &errPath) {
  ToolResult r;
  r.status = WaitTool(SpawnTool(args, outFd, outPath, errPath));
  if (outFd == -1)
    r.out = FileText(outPath);
  r.err = FileText(errPath);
  return r;
}

} // namespace vtest

#endif
