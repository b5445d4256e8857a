#pragma once
// What the system says of this process's memory (/proc/self/smaps, /proc/self/statm), for tests of
// the heap's settings.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Whether the system hands out transparent huge pages to memory that asks for them.
inline bool hugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The mapping that holds an address: its /proc/self/maps line, its "THPeligible" value (-1 when none
// says) and the kilobytes of it on huge pages ("AnonHugePages").
struct Mapping {
    std::string line;
    int hugePageEligible = -1;
    long hugePageKb = 0;
};

inline Mapping mappingOf(const void* address) {
    std::ifstream maps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    Mapping found;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
            if (inside) found.line = line;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("THPeligible:", 0) == 0) found.hugePageEligible = std::atoi(line.c_str() + 12);
        if (line.rfind("AnonHugePages:", 0) == 0) found.hugePageKb = std::atol(line.c_str() + 14);
    }
    return found;
}

// Bytes of this process's memory held in the machine's memory now.
inline long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}
