#pragma once
// The GL test environment under its older name (see glEnvironment.h). Test files written before
// glEnvironment.h register it themselves:
//     auto* env = static_cast<ShaderFolderEnvironment*>(
//         ::testing::AddGlobalTestEnvironment(new ShaderFolderEnvironment("tvx_x_", W, H)));
// and their checks of env->context->ok() are no longer needed: without a context no test runs.

#include <string>

#include "glEnvironment.h"

class ShaderFolderEnvironment : public GlEnvironment {
public:
    ShaderFolderEnvironment(const std::string& prefix, int w, int h) : GlEnvironment(w, h, prefix) {}
};
