// What /proc tells of a process: the fields of its status file, and sums over its threads.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

// The value of a field of /proc/<pid>/status, such as "VmRSS", or "" without one.
std::string statusFieldOf(pid_t pid, const std::string& key);
// CPU time used so far by all threads of a process, as the scheduler counts it.
std::chrono::nanoseconds cpuTimeOf(pid_t pid);
// Voluntary context switches of all threads of a process: how often it went to sleep.
long wakeUpsOf(pid_t pid);
