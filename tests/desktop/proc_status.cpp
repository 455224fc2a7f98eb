#include "proc_status.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The value of a "Key:   value" line of a /proc status file, or "" without one.
std::string fieldOf(std::istream& status, const std::string& key) {
    const std::string prefix = key + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

// Sums what read() takes from one file of each of the process's threads.
template <typename Read> long long sumOverThreads(pid_t pid, const char* file, Read read) {
    long long total = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / file);
        total += read(in);
    }
    return total;
}

} // namespace

std::string statusFieldOf(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    return fieldOf(status, key);
}

std::chrono::nanoseconds cpuTimeOf(pid_t pid) {
    // The first field of schedstat is the time on the CPU, in nanoseconds.
    return std::chrono::nanoseconds(sumOverThreads(pid, "schedstat", [](std::istream& in) {
        long long ns = 0;
        return in >> ns ? ns : 0;
    }));
}

long wakeUpsOf(pid_t pid) {
    return long(sumOverThreads(pid, "status", [](std::istream& in) {
        const std::string switches = fieldOf(in, "voluntary_ctxt_switches");
        return switches.empty() ? 0LL : std::stoll(switches);
    }));
}
