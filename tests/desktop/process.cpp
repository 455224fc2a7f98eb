/*
 * Starts programs as child processes and captures their output in files under scratch directories.
 * A Process makes its directory and an input pipe, then calls spawn(), which forks, wires the
 * descriptors and execs. From then on running() and wait() collect the child with waitpid, and
 * ended records that this has happened, since a pid may be signalled or waited for only until
 * then. Scratch directories enter themselves in a set shared under a mutex, through which
 * keepLive() spares those that exist from deletion.
 */
#include "process.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A child that has ended must never end the test with it: set once, before any child exists,
// rather than on the first Process, since a Desktop writes to its server and compositor too.
[[maybe_unused]] const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::mutex liveMutex;
// Not owning: each directory takes itself out in its destructor, so keepLive() meets no dangling
// pointer.
std::set<ScratchDirectory*> liveDirectories;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test process's own environment without anything that points at a display.
std::vector<std::string> cleanEnvironment() {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // With the "=" a prefix matches one exact name; "GDK_" has none and drops the whole
        // family.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("GDK_", 0) == 0 || entry.rfind("XAUTHORITY=", 0) == 0)
            continue;
        result.push_back(entry);
    }
    return result;
}

} // namespace

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::microseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the clock, so the condition gets one try even with a zero limit, and one
        // more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/rect-overlay-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    std::lock_guard<std::mutex> lock(liveMutex);
    liveDirectories.insert(this);
}

ScratchDirectory::~ScratchDirectory() {
    {
        // Once erased, this directory is out of keepLive()'s reach; the inner block frees the
        // mutex before the slow removal.
        std::lock_guard<std::mutex> lock(liveMutex);
        liveDirectories.erase(this);
    }
    if (kept)
        return;
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

std::vector<std::string> ScratchDirectory::keepLive() {
    std::lock_guard<std::mutex> lock(liveMutex);
    std::vector<std::string> paths;
    for (ScratchDirectory* each : liveDirectories) {
        each->kept = true;
        paths.push_back(each->directory);
    }
    return paths;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, int keepFd, InheritedQuit quit,
            int inputFd, const std::vector<int>& closed) {
    // These arrays point into the strings rather than copy them. All that allocates is built
    // before fork(), as another thread may hold the heap's lock at that moment and the child would
    // wait for it forever.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The test's own environment (which carries the sanitizers' options), but for what the
    // additions set (getenv takes the first entry of a name), then the additions.
    std::vector<std::string> entries;
    for (const std::string& own : cleanEnvironment()) {
        // The "=" stays in the name, so an added "PATHS=x" does not replace "PATH=/bin".
        const std::string name = own.substr(0, own.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : environment)
            replaced |= added.rfind(name, 0) == 0;
        if (!replaced)
            entries.push_back(own);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> env;
    for (const auto& e : entries)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; a changed parent pid
    // reveals that.
    if (getppid() != parent)
        _exit(127);
    const int in = inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copy made by dup2 lacks close-on-exec, so it survives execve even when inputFd has that
    // flag.
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    // Must follow the dup2 calls, which would open these numbers again.
    for (const int fd : closed)
        close(fd);
    // A signal mask and ignored signals pass through execve, so both are set here whatever the
    // calling thread had.
    sigset_t mask;
    sigemptyset(&mask);
    if (quit == InheritedQuit::blocked)
        sigaddset(&mask, SIGQUIT);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    signal(SIGQUIT, quit == InheritedQuit::ignored ? SIG_IGN : SIG_DFL);
    execve(args[0], args.data(), env.data());
    // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied from
    // the test process; the caller sees status 127.
    _exit(127);
}

int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory) {
    const pid_t pid = spawn(argv, env, directory + "/cmd.out", directory + "/cmd.err");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT); // a stopped process acts on SIGTERM only once it runs again
    // At most 200 polls 10 ms apart, about two seconds, before SIGKILL, which no process can
    // catch.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::vector<std::string> overlayCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), RECT_OVERLAY_BINARY);
    return arguments;
}

std::vector<std::string> clientCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), OVERLAY_CLIENT_BINARY);
    return arguments;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 InheritedQuit quit, const std::vector<int>& closedStreams) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    child = spawn(argv, environment, directory.path() + "/out", directory.path() + "/err", -1, quit,
                  input[0], closedStreams);
    // With the child then holding the read end alone, a write after its death fails, and send()
    // throws.
    close(input[0]);
    inputFd = input[1];
}

void Process::send(const std::string& line) const {
    const std::string text = line + "\n";
    if (write(inputFd, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("could not write to the process");
}

// The directory member is destroyed after this body, so its files go only once the child is dead
// and collected.
Process::~Process() {
    close(inputFd);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

bool Process::running() {
    if (ended)
        return false;
    if (waitpid(child, &status, WNOHANG) == child)
        ended = true;
    return !ended;
}

void Process::signal(int number) const {
    if (!ended)
        kill(child, number);
}

long Process::residentKilobytes() const {
    const std::string resident = statusField("VmRSS");
    return resident.empty() ? -1 : std::stol(resident);
}

bool Process::catches(int number) const {
    const std::string caught = statusField("SigCgt");
    // SigCgt is a hexadecimal mask with signal n at bit n-1: for SIGQUIT, 3, a mask of 4 gives 4
    // >> 2 & 1 = 1.
    return !caught.empty() && std::stoull(caught, nullptr, 16) >> (number - 1) & 1;
}

int Process::wait(std::chrono::milliseconds limit) {
    if (!waitFor([this] { return !running(); }, limit)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ended = true;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Process::out() const {
    return readFile(directory.path() + "/out");
}
// getline sets eof when the text ends before a newline: "ok\nok" counts one "ok", "ok\nok\n" two.
size_t Process::lines(const std::string& word) const {
    std::istringstream text(out());
    size_t count = 0;
    // A line still being written, with no newline yet, does not count.
    for (std::string line; std::getline(text, line);)
        count += line == word && !text.eof();
    return count;
}

std::string Process::err() const {
    return readFile(directory.path() + "/err");
}
