#include "platform/shell.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/signals.h"
#include "platform/sysopview.h"
#include "platform/wait.h"

extern char** environ;

namespace gatehouse::platform {

std::string SysopShellPath() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

namespace {
// A shell that a hang-up leaves is given this long to end before it is killed.
constexpr int SHELL_HANG_UP_MS = 2000;

// Until the shell ends, or the call does (SIGHUP or SIGTERM: the caller gone, or the BBS
// ending the call), which hangs the shell up as its terminal would, and kills it when it
// stays: the door has its drop file to write before the BBS gives up on it. The shell is
// left to be reaped.
void AwaitShell(pid_t child) {
  int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (exited < 0) return;  // a kernel without it: the shell is waited for as it is
  if (!WaitForInputOrHangup(exited)) {
    kill(child, SIGHUP);
    kill(child, SIGCONT);
    pollfd p{exited, POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, SHELL_HANG_UP_MS);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) kill(child, SIGKILL);
  }
  close(exited);
}
}  // namespace

int RunShell(int terminalFd, int& status) {
  std::string path = SysopShellPath();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminalFd >= 0)
    for (int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_adddup2(&actions, terminalFd, target);

  // The door ignores SIGPIPE and catches SIGHUP; the shell gets the ordinary dispositions.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // Like system(): while the shell runs, the sysop's ^C and ^\ are for the shell alone.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  std::string name = path.substr(path.rfind('/') + 1);
  char* argv[] = {name.data(), nullptr};
  pid_t child = -1;
  status = -1;
  int error = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
  if (error == 0) {
    AwaitShell(child);
    int waited = 0, raw = 0;
    while ((waited = waitpid(child, &raw, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) error = errno;
    else status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

bool SysopShellPossible() { return ViewActive(); }

bool RunSysopShell() {
  if (!ViewActive()) return false;
  SuspendView();
  int status = 0;
  RunShell(SysopViewShellDescriptor(), status);  // what the shell did is the sysop's to see
  ResumeView();
  return true;
}

}  // namespace gatehouse::platform
