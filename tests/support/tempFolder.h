#pragma once
// A temporary folder removed at the end of the test.

#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "kit/ofFileUtils.h"

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tvx_kit_") {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        char* p = ::mkdtemp(&pattern[0]);
        path_ = p ? std::string(p) + "/" : std::string();
    }
    ~TempFolder() {
        if (!path_.empty()) ofDirectory::removeDirectory(path_, true, false);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The names in `folder` that hold ".tmp", as an atomic write's temporary files do ("<name>.tmp" and
// a suffix of their own): what such writes left behind.
inline std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.find(".tmp") != std::string::npos) names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}
