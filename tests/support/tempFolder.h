#pragma once
// A temporary folder removed at the end of the test.

#include <stdlib.h>

#include <string>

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
