#pragma once
// GLSL program (version 150). load(base) reads base + ".vert" and base + ".frag" (relative paths
// against the data folder). Attribute locations (position, texcoord, color, extra) and the fragment
// output are bound before linking. An unloaded program binds nothing: draws then use the kit's default
// programs. Built-in uniforms set by the kit at each draw: modelViewProjectionMatrix, globalColor,
// tex0 (unit 0).
//
// begin() binds; end() unbinds, returns to the default programs (no program stack) and unbinds the
// texture units this program bound. Setters act on this program only while it is bound and are
// no-ops for unknown (or optimised-out) uniforms; values persist per program.
//
// Deferred linking (ofDeferProgramLinking): while it is on, load() reads the files (a file that
// cannot be read is said at once and the program stays unloaded, as always) and leaves compiling and
// linking for later: the program links when it is first needed (begin, a setter, isLoaded or any
// query) or when ofLinkPendingPrograms reaches it, whichever comes first; a failure is said then.
// A start-up uses it to draw its first frame without waiting for programs that frame does not use.

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>

class ofTexture;

class ofShader {
public:
    ofShader() = default;
    ~ofShader();
    ofShader(const ofShader&) = delete;
    ofShader& operator=(const ofShader&) = delete;

    // Compiles and links (later, under deferred linking); on failure prints one line and stays
    // unloaded. Loading again re-reads files.
    bool load(const std::string& base);
    bool load(const std::string& vertPath, const std::string& fragPath);
    // From program texts (tests, built-in programs); name is used in logs and the draw log.
    bool loadFromSource(const std::string& vertSource, const std::string& fragSource,
                        const std::string& name);
    void unload();
    bool isLoaded() const;

    void begin();
    void end();

    void setUniform1f(const std::string& name, float v);
    void setUniform2f(const std::string& name, float v1, float v2);
    void setUniform3f(const std::string& name, float v1, float v2, float v3);
    void setUniform4f(const std::string& name, float v1, float v2, float v3, float v4);
    void setUniform1i(const std::string& name, int v);
    void setUniform2i(const std::string& name, int v1, int v2);
    // count is clamped to the declared array size.
    void setUniform1fv(const std::string& name, const float* values, int count = 1);
    void setUniformMatrix4f(const std::string& name, const float* m16);
    void setUniformTexture(const std::string& name, const ofTexture& tex, int unit);

    // Name used by logs and the draw log: the last path component of the loaded base path.
    const std::string& getName() const { return name; }
    unsigned int getProgram() const;  // GL name in the current context (0 when none)
    // Declared uniform (array base name for arrays): GL type and array size; false when absent.
    bool getUniformInfo(const std::string& uniform, unsigned int& glType, int& size) const;
    // Uniform components the linked program's active uniforms take (array size x components of the
    // type, summed over both stages; a sampler counts 1): the figure OpenGL 3.2 guarantees 1024 of
    // per stage. 0 when unloaded.
    int getActiveUniformComponents() const;

    struct UniformInfo { int location = -1; unsigned int type = 0; int size = 0; };

private:
    friend std::size_t ofLinkPendingPrograms(std::chrono::steady_clock::time_point until);
    void linkIfPending() const;
    bool bound() const;
    const UniformInfo* find(const std::string& uniform) const;
    bool typeIs(const UniformInfo* u, unsigned int a, unsigned int b = 0) const;
    void logUniform(const std::string& uniform, const char* type, std::initializer_list<float> v);

    unsigned int program = 0;
    unsigned int generation = 0;
    std::string name;
    std::map<std::string, UniformInfo> uniforms;
    int uniformComponents = 0;
    unsigned int unitsBound = 0;  // bit per unit bound by setUniformTexture
    // the texts read by a deferred load, until it links
    bool pending = false;
    std::string pendingVertex, pendingFragment;
};

// Deferred linking on or off (off at start); turning it off links nothing by itself.
void ofDeferProgramLinking(bool on);
// Links waiting programs in the order they were loaded until `until` has passed, at least one when
// any waits; returns how many still wait. Needs the GL context current.
std::size_t ofLinkPendingPrograms(std::chrono::steady_clock::time_point until);
std::size_t ofPendingProgramCount();
