// Processes on POSIX: the process identifier, the executable's path from
// /proc, child processes started with posix_spawn and reaped once, and the
// threads' states from /proc.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace Corvalune::Platform {

struct Process {
  pid_t pid = 0;
  bool ended = false;  // reaped; the exit code is known
  std::uint32_t exitCode = 0;
};

namespace {

constexpr std::size_t kMostArguments = 64;

// Reaps the child when it has ended (or waits for it to end when `block`);
// true once it has ended.
bool reap(Process* process, bool block) {
  if (process->ended) return true;
  int status = 0;
  pid_t result = 0;
  do {
    result = waitpid(process->pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != process->pid) return false;
  process->ended = true;
  // A child ended by a signal reports the signal number above 128, as shells
  // do.
  process->exitCode = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status))
                                        : 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return true;
}

}  // namespace

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool currentExecutablePath(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  const ssize_t length = readlink("/proc/self/exe", buffer, size);
  if (length <= 0 || static_cast<std::size_t>(length) >= size) {
    buffer[0] = '\0';
    return false;
  }
  buffer[length] = '\0';
  return true;
}

Process* startProcess(const char* path, const char* const* arguments) {
  if (path == nullptr) return nullptr;
  char* argv[kMostArguments + 2] = {};
  argv[0] = const_cast<char*>(path);
  std::size_t count = 0;
  for (; arguments != nullptr && arguments[count] != nullptr; ++count) {
    if (count == kMostArguments || std::strchr(arguments[count], '"') != nullptr) return nullptr;
    argv[count + 1] = const_cast<char*>(arguments[count]);
  }
  Process* process = new (std::nothrow) Process;
  if (process == nullptr) return nullptr;
  if (posix_spawn(&process->pid, path, nullptr, nullptr, argv, environ) != 0) {
    delete process;
    return nullptr;
  }
  return process;
}

WaitResult waitForProcess(Process* process, std::uint32_t milliseconds) {
  if (process == nullptr) return WaitResult::failed;
  if (milliseconds == kInfinite)
    return reap(process, true) ? WaitResult::signalled : WaitResult::failed;
  // waitpid has no time-out: look again every millisecond until the bound.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (reap(process, false)) return WaitResult::signalled;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsedMs =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (elapsedMs >= static_cast<long long>(milliseconds)) return WaitResult::timedOut;
    const timespec pause{0, 1000000L};
    nanosleep(&pause, nullptr);
  }
}

bool processExitCode(Process* process, std::uint32_t* exitCode) {
  if (process == nullptr || exitCode == nullptr || !reap(process, false)) return false;
  *exitCode = process->exitCode;
  return true;
}

bool terminateProcess(Process* process, std::uint32_t exitCode) {
  if (process == nullptr) return false;
  if (process->ended) return true;
  if (kill(process->pid, SIGKILL) != 0 && errno != ESRCH) return false;
  if (!reap(process, true)) return false;
  process->exitCode = exitCode;
  return true;
}

void closeProcess(Process* process) {
  if (process == nullptr) return;
  // An ended child is reaped here; a running one is left to run.
  reap(process, false);
  delete process;
}

namespace {

// A stat file's text, read at offset 0 so that the file is made anew each
// time; false when it cannot be read (the thread has ended).
bool readStat(int descriptor, char (&text)[512]) {
  ssize_t length = -1;
  do {
    length = pread(descriptor, text, sizeof text - 1, 0);
  } while (length < 0 && errno == EINTR);
  if (length <= 0) return false;
  text[length] = '\0';
  return true;
}

// The fields after the name, which may hold any character: they follow the
// last ')'. Null when there is none.
const char* afterName(const char* text) {
  const char* close = std::strrchr(text, ')');
  return close != nullptr && close[1] == ' ' ? close + 2 : nullptr;
}

// Whether the thread's name (after the identifier, in parentheses) marks it
// as left out of the count.
bool leftOut(const char* text) {
  const char* open = std::strchr(text, '(');
  return open != nullptr && open[1] == '-';
}

// The stat files of the process's threads, kept open (a read is far cheaper
// than an open and a listing). The threads are listed again when their
// number changes or one has ended.
class ThreadStates {
 public:
  ThreadStates() : tasks_(open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

  int runnable() {
    std::lock_guard<std::mutex> hold(lock_);
    int runnable = count();
    if (runnable < 0 && relist()) runnable = count();
    return runnable < 0 ? -1 : runnable;
  }

 private:
  // The runnable threads ('R'); -1 when the list is out of date.
  int count() {
    if (threads_.empty() || listedCount() != static_cast<long>(threads_.size())) return -1;
    int runnable = 0;
    char text[512];
    for (const int descriptor : threads_) {
      const char* fields = readStat(descriptor, text) ? afterName(text) : nullptr;
      if (fields == nullptr) return -1;
      if (fields[0] == 'R' && !leftOut(text)) ++runnable;
    }
    return runnable;
  }

  // The number of threads: the task folder has a link for each, besides
  // its own two. -1 when unknown.
  long listedCount() const {
    struct stat status {};
    if (tasks_ < 0 || fstat(tasks_, &status) != 0 || status.st_nlink < 2) return -1;
    return static_cast<long>(status.st_nlink) - 2;
  }

  bool relist() {
    for (const int descriptor : threads_) close(descriptor);
    threads_.clear();
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      char path[300];
      std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", entry->d_name);
      const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
      if (descriptor >= 0) threads_.push_back(descriptor);
    }
    closedir(tasks);
    return !threads_.empty();
  }

  std::mutex lock_;
  const int tasks_;
  std::vector<int> threads_;
};

}  // namespace

int runnableThreadCount() {
  // Made once and kept for the process's life, descriptors and all.
  static ThreadStates* const states = new ThreadStates;
  return states->runnable();
}

void leaveThreadOutOfRunnableCount(const char* name) {
  char marked[16];
  std::snprintf(marked, sizeof marked, "-%s", name != nullptr ? name : "");
  pthread_setname_np(pthread_self(), marked);
}

bool processCpuMicroseconds(std::uint64_t* microseconds) {
  if (microseconds == nullptr) return false;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
  auto total = [](const timeval& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(time.tv_usec);
  };
  *microseconds = total(usage.ru_utime) + total(usage.ru_stime);
  return true;
}

bool residentBytes(std::uint64_t* bytes) {
  if (bytes == nullptr) return false;
  // The second field of statm: resident pages now (getrusage only keeps the
  // peak).
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (read != 2 || pageSize <= 0) return false;
  *bytes = resident * static_cast<std::uint64_t>(pageSize);
  return true;
}

}  // namespace Corvalune::Platform
