#pragma once
// One hidden window for a whole test file, and a temporary data folder whose "../shaders/" is the
// repository's program folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ofFileUtils.h"
#include "ofTestContext.h"

class ShaderFolderEnvironment : public ::testing::Environment {
public:
    ShaderFolderEnvironment(const std::string& prefix, int w, int h) : prefix(prefix), w(w), h(h) {}
    void SetUp() override {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
        fs::create_directories(root / "data");
        fs::create_directory_symlink(fs::path(TVX_SOURCE_DIR) / "bin" / "shaders", root / "shaders");
        ofSetDataPathRoot((root / "data").string() + "/");
        context = new ofTestContext(w, h);
    }
    void TearDown() override {
        delete context;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string prefix;
    int w, h;
    std::filesystem::path root;
    ofTestContext* context = nullptr;
};
