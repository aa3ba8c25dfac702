/*
 * Starts a child with posix_spawn and feeds its output to a reader thread through one pipe. The
 * reader splits the bytes into journal lines, and WaitForExit polls waitpid every 5 ms until the
 * deadline. Once reaped, the status is cached, so later calls to Signal, WaitForExit or the
 * destructor no longer act on the pid.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace orv {

namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point After(std::int64_t ms) { return Steady::now() + std::chrono::milliseconds(ms); }

}  // namespace

ChildProcess::~ChildProcess() {
  // Only a child not yet reaped is killed and waited on. The reader is joined afterwards, once the
  // child's end of the pipe is gone.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    WaitForExit(10'000);
  }
  if (reader_.joinable()) reader_.join();
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args, std::string& error) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both ends out of the child; dup2 gives the child its stdout and stderr copies
  // without the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> words;
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `words`, which must outlive the posix_spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  // The test's own sockets and the other children's pipes stay here: a
  // child holding a copy would keep a closed connection open.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    // With pid_ reset, the other methods treat the object as never started.
    pid_ = -1;
    error = path + ": " + std::strerror(spawned);
    return false;
  }
  reader_ = std::thread([this, fd = pipe_fds[0]] { ReadLines(fd); });
  return true;
}

void ChildProcess::ReadLines(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      // For the bytes "ab\ncd", "ab" is added here and "cd" waits for more input or end of file.
      output_.Add(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  ::close(fd);
  if (!pending.empty()) output_.Add(pending);
  output_.Close();
}

bool ChildProcess::Signal(int signal_number) { return pid_ > 0 && !status_ && ::kill(pid_, signal_number) == 0; }

std::optional<int> ChildProcess::WaitForExit(std::int64_t timeout_ms) {
  if (pid_ <= 0 || status_) return status_;
  const Steady::time_point deadline = After(timeout_ms);
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A child killed by signal 9 reports 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    // A waitpid failure other than EINTR returns nothing and leaves status_ unset.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Steady::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace orv
