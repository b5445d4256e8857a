#pragma once
// The shipped program folder for tests: bin/ as the repository holds it, never what runs of the program
// left there (the last state, learnt mappings, captures, a performer's own clips). Tests that run the
// program, or read its data, start from such a copy in a temporary folder (scripts/copy-shipped.sh
// makes it), so they pass the same after the performer has played, and never write into bin/.

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

// Runs `command` through the shell and collects its standard output; the exit status, or -1.
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The paths of the files below `folder`, relative to it.
inline std::set<std::string> filesBelow(const std::filesystem::path& folder) {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.insert(std::filesystem::relative(it->path(), folder).string());
    return files;
}

// Copies the shipped files of `programFolder` (by default the repository's bin/) into `destination`
// (made when missing); false with what went wrong in `error` when the copy failed.
inline bool copyShippedFiles(const std::string& destination, std::string& error,
                             const std::string& programFolder = std::string(TVX_SOURCE_DIR) + "/bin") {
    return runCommand("bash '" TVX_SOURCE_DIR "/scripts/copy-shipped.sh' '" + programFolder + "' '" + destination +
                          "' 2>&1",
                      error) == 0;
}

// A shipped copy in a new temporary folder "/tmp/<prefix>XXXXXX": its path, ending in "/", or "" when
// it could not be made (the reason is on standard error; nothing is left behind).
inline std::string newShippedCopy(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    std::string error;
    if (copyShippedFiles(pattern, error)) return pattern + "/";
    std::fprintf(stderr, "the shipped files were not copied: %s\n", error.c_str());
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return "";
}

// One shipped copy for the whole test process, made on first use and removed when the process ends: the
// program folder of tests that read the shipped data or write beside it ("" when it could not be made).
inline const std::string& shippedCopy() {
    struct Copy {
        const std::string folder = newShippedCopy("tvx_shipped_");
        ~Copy() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    };
    static const Copy copy;
    return copy.folder;
}
