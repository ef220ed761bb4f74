/*
 * Runs a fixed sequence of check steps in order against one shared Context and stops at the first
 * step that returns a non-empty reason. On success it builds the summary from the fields the steps
 * filled in. RunCheckIsolated forks and runs that same sequence in the child, which streams tagged
 * lines through a pipe: 's' when a step starts, 'w' for a warning, and 'p' or 'f' for the outcome.
 * The parent reads until end of file or the deadline, reaps the child and rebuilds the result from
 * those lines. On a timeout, a signal or an unfinished run, it blames the last step the child
 * announced.
 */
#include "tools/vsthost/Checker.h"

#include "tools/vsthost/CheckSteps.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace vsthost {
namespace {

struct NamedStep {
  const char* name;
  std::string (*run)(check::Context&);
};

// The steps run in this order against one Context, and the first non-empty reason ends the
// battery. The step count in the summary is this array's length.
constexpr NamedStep kSteps[] = {
    {"load", check::StepLoad},
    {"queries before open", check::StepQueriesBeforeOpen},
    {"queries after open", check::StepQueriesAfterOpen},
    {"queries while resumed", check::StepQueriesAfterResume},
    {"open/resume/suspend/close cycles", check::StepLifecycle},
    {"programs", check::StepPrograms},
    {"parameters", check::StepParameters},
    {"chunks", check::StepChunks},
    {"sample rates and block sizes", check::StepRenderMatrix},
    {"block and event edges", check::StepEdges},
    {"parameters from another thread", check::StepThreads},
};

std::string Summary(const check::Context& c) {
  std::ostringstream s;
  s << '"' << c.name << "\": " << (c.synth ? "synth" : "effect") << ", " << c.numInputs << " in, " << c.numOutputs
    << " out, " << c.numParams << " parameters, " << c.numPrograms << " programs, "
    << (c.chunks ? "chunks bank+program" : "no chunks") << "; " << (sizeof kSteps / sizeof kSteps[0]) << " steps, "
    << c.combinations << " rate/block combinations, ";
  // Three significant digits apply to both numbers that follow, so 12.3456 s prints as 12.3 and a
  // peak of 0.98765 as 0.988.
  s.precision(3);
  s << c.secondsRendered << " s rendered, peak " << c.peak;
  return s.str();
}

// One line through the pipe: a kind letter, a space, the text without newlines.
void SendLine(int fd, char kind, const std::string& text) {
  std::string line;
  line += kind;
  line += ' ';
  // Carriage returns and newlines become spaces so that each message stays one line, because the
  // parent splits on '\n' and reads the first character as the kind.
  for (char ch : text) line += (ch == '\n' || ch == '\r') ? ' ' : ch;
  line += '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // An interrupted write is retried. Any other error, or a write of zero bytes, drops the rest
    // of the line without a report.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

CheckResult RunCheck(const std::string& path, const CheckOptions& options,
                     const std::function<void(const std::string&)>& onStep) {
  // One Context is shared by every step, so its summary fields and warnings build up across the
  // whole run.
  check::Context context(path, options);
  CheckResult result;
  for (const NamedStep& step : kSteps) {
    if (onStep) onStep(step.name);
    const std::string failure = step.run(context);
    if (!failure.empty()) {
      result.failure = std::string(step.name) + ": " + failure;
      // Warnings gathered before the failure are returned along with it.
      result.warnings = context.Warnings();
      return result;
    }
  }
  result.passed = true;
  result.summary = Summary(context);
  result.warnings = context.Warnings();
  return result;
}

CheckResult RunCheckIsolated(const std::string& path, const CheckOptions& options) {
  CheckResult result;
  int fds[2];
  if (::pipe(fds) != 0) {
    result.failure = std::string("cannot create a pipe: ") + std::strerror(errno);
    return result;
  }
  // Pending stdio buffers are flushed before the fork; otherwise the child's copy of them would be
  // written out a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    result.failure = std::string("cannot fork: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    // Each step name reaches the parent before the step runs, so a crash or hang inside a step can
    // still be blamed on it.
    const CheckResult r = RunCheck(path, options, [&](const std::string& name) { SendLine(fds[1], 's', name); });
    for (const std::string& w : r.warnings) SendLine(fds[1], 'w', w);
    SendLine(fds[1], r.passed ? 'p' : 'f', r.passed ? r.summary : r.failure);
    ::close(fds[1]);
    // _exit skips atexit handlers and static destructors in the child, so stdio is flushed by hand
    // first.
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);

  std::string received;
  bool timedOut = false;
  // The deadline covers the whole run, not each step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    // Each wait lasts at most one second so that the deadline is rechecked; with 2500 ms left,
    // poll waits 1000.
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero means every write end is closed, which happens when the child has finished or
    // died. A read error also ends the loop.
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // Reaping also collects a child killed at the timeout, whose status then shows SIGKILL.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}

  std::string lastStep = "start";
  bool finished = false;
  std::istringstream lines(received);
  for (std::string line; std::getline(lines, line);) {
    // A line needs at least the kind letter and a space before any text can follow.
    if (line.size() < 2) continue;
    const std::string text = line.substr(2);
    switch (line[0]) {
      case 's':
        lastStep = text;
        break;
      case 'w':
        result.warnings.push_back(text);
        break;
      case 'p':
        result.passed = true;
        result.summary = text;
        finished = true;
        break;
      case 'f':
        result.failure = text;
        finished = true;
        break;
      default:
        break;
    }
  }
  // The timeout is checked first because the SIGKILL sent at the deadline would otherwise be
  // reported as a crash.
  if (timedOut) {
    result.passed = false;
    result.failure = lastStep + ": no answer within " + std::to_string(options.timeoutSeconds) + " s";
  } else if (WIFSIGNALED(status)) {
    result.passed = false;
    result.failure = lastStep + ": crashed with signal " + std::to_string(WTERMSIG(status)) + " (" +
                     strsignal(WTERMSIG(status)) + ")";
  } else if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // This covers a child that closed the pipe without sending a 'p' or 'f' line, or one that
    // ended other than with exit status 0.
    result.passed = false;
    result.failure = lastStep + ": the check process ended early (exit status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  }
  return result;
}

}  // namespace vsthost
