// The programs a test runs, each with its output in a scratch directory of its own, and the waits
// in which a test looks for an outcome.
#pragma once

#include "proc_status.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// How long a test waits for an outcome before it calls it missing. Generous on purpose: a busy
// machine may take seconds for what takes milliseconds on an idle one, and a test waits only as
// long as the outcome takes.
constexpr std::chrono::milliseconds patience{10000};

// Polls every interval until the condition holds or the time is up; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = patience,
             std::chrono::microseconds interval = std::chrono::milliseconds(20));

// A duration in milliseconds, for messages that people read.
template <typename Duration> double milliseconds(Duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A fresh private directory under /tmp, removed with everything in it when this goes, however
// the test that made it ends, unless keepLive() was called while it existed.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return directory; }
    // Keeps this directory for a person to read, as keepLive() does.
    void keep() { kept = true; }

    // Keeps every directory that exists now (the server's log, the compositor's, the programs'
    // output) for a person to read after a failure; returns their paths.
    static std::vector<std::string> keepLive();

  private:
    std::string directory;
    bool kept = false;
};

// How a parent may leave SIGQUIT for the program it starts.
enum class InheritedQuit {
    byDefault,
    ignored, // as a non-interactive shell leaves it for a program started with &
    blocked, // masked in the thread that starts the program, which keeps the mask across execve
};

// A process run with the test's environment less anything that names a display, plus the given
// entries; its output is captured in files. The standard descriptors listed in closedStreams
// start closed, as a careless parent may leave them.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            InheritedQuit quit = InheritedQuit::byDefault,
            const std::vector<int>& closedStreams = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return child; }
    bool running();
    void signal(int number) const;
    // The value of a field of /proc/<pid>/status, such as "VmRSS", or "" without one.
    std::string statusField(const std::string& key) const { return statusFieldOf(child, key); }
    // Its resident memory (VmRSS), or -1 once it has ended.
    long residentKilobytes() const;
    // Whether the process has installed a handler for the signal.
    bool catches(int number) const;
    // Writes a line to the process's standard input.
    void send(const std::string& line) const;
    // Waits for the process to end and returns its exit status, or -1 after a time-out (the
    // process is then killed) or for a death by signal.
    int wait(std::chrono::milliseconds limit = patience);
    std::string out() const;
    // How many lines of its standard output so far are exactly the word.
    size_t lines(const std::string& word) const;
    std::string err() const;
    // CPU time used so far by all its threads, as the scheduler counts it.
    std::chrono::nanoseconds cpuTime() const { return cpuTimeOf(child); }
    // Voluntary context switches of all its threads: how often it went to sleep.
    long wakeUps() const { return wakeUpsOf(child); }

  private:
    ScratchDirectory directory;
    pid_t child = -1;
    int inputFd = -1;
    int status = -1;
    bool ended = false;
};

// The command lines of rect-overlay and of the test client with the given arguments.
std::vector<std::string> overlayCommand(std::vector<std::string> arguments);
std::vector<std::string> clientCommand(std::vector<std::string> arguments);

// For the desktops' own programs (servers, window managers, compositors), which outlive no test:
// Forks a child that dies with the test process, so that no server outlives a crashed test; its
// output goes to the files out and err, and keepFd stays open in it.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, int keepFd = -1,
            InheritedQuit quit = InheritedQuit::byDefault, int inputFd = -1,
            const std::vector<int>& closed = {});
// Runs a program to its end, its output into files in the directory; its exit status, or -1.
int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory);
// Ends a child, by force if it does not end soon, collects it, and sets pid to -1.
void stop(pid_t& pid);
