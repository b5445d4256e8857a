/*
 * Reads GLSL vertex and fragment sources from files, compiles and links them into a GL program,
 * and records each active uniform's location, type and array size. Uniforms and rectangle textures
 * are then set on it while it is bound. Under deferred linking, a load only reads the sources and
 * queues the object. ofLinkPendingPrograms links queued programs in load order until a deadline,
 * and isLoaded and getUniformInfo link a waiting program first. A program counts as loaded only in
 * the GL generation it was linked in, and end releases the texture units that setUniformTexture
 * bound.
 */
#include "kit/ofShader.h"

#include <GL/glew.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "kit/ofDrawLog.h"
#include "kit/ofFileUtils.h"
#include "kit/ofGraphics.h"
#include "kit/ofTexture.h"

namespace {

// Binary mode hands the compiler the bytes as stored. Returns false only when the file cannot be
// opened, and then out is left unchanged.
bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Fits a driver log on one line: trailing newlines, spaces and NULs are trimmed, then inner line
// breaks become spaces, so "0:3 error\n0:4 error\n" becomes "0:3 error 0:4 error".
std::string oneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Trailing slashes are dropped first (a lone "/" is kept), so "shaders/blur/" and "blur" both give
// "blur".
std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Components a uniform of one element of this type takes from a stage's budget: a scalar one, a
// vector its size (two to four), a matrix columns x rows, a sampler one, as most drivers count them.
int componentsOf(unsigned int type) {
    switch (type) {
        case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_UNSIGNED_INT_VEC2: case GL_BOOL_VEC2: return 2;
        case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_UNSIGNED_INT_VEC3: case GL_BOOL_VEC3: return 3;
        case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_UNSIGNED_INT_VEC4: case GL_BOOL_VEC4: return 4;
        case GL_FLOAT_MAT2: return 4;
        case GL_FLOAT_MAT3: return 9;
        case GL_FLOAT_MAT4: return 16;
        case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT3x2: return 6;
        case GL_FLOAT_MAT2x4: case GL_FLOAT_MAT4x2: return 8;
        case GL_FLOAT_MAT3x4: case GL_FLOAT_MAT4x3: return 12;
        default: return 1;
    }
}

// Returns the shader name, or 0 when compilation fails; in that case the log is printed and the
// shader deleted. what only labels the message.
GLuint compileStage(GLenum type, const std::string& src, const std::string& name, const char* what) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        // One byte less than the buffer keeps a terminating zero even when the log fills it.
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        std::cerr << "[kit] program \"" << name << "\": " << what << " does not compile: " << oneLine(log)
                  << std::endl;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Set by ofDeferProgramLinking and read only inside load, so programs loaded before it is switched
// on link at once.
bool deferLinking = false;

// Programs loaded under deferred linking that have not linked yet, in load order. Never destroyed: a
// program that outlives the other statics still takes itself off the list.
std::vector<ofShader*>& pendingPrograms() {
    static std::vector<ofShader*>* programs = new std::vector<ofShader*>();
    return *programs;
}

// Removes every entry for this object; does nothing when it is absent.
void forgetPending(const ofShader* program) {
    std::vector<ofShader*>& all = pendingPrograms();
    all.erase(std::remove(all.begin(), all.end(), program), all.end());
}

}  // namespace

void ofDeferProgramLinking(bool on) { deferLinking = on; }

std::size_t ofPendingProgramCount() { return pendingPrograms().size(); }

// Links at least one waiting program even when the deadline has already passed, so each call makes
// progress. linkIfPending takes the front entry off the list itself, which is what advances the
// loop. With three waiting and a deadline that passes during the first link, the call returns 2.
std::size_t ofLinkPendingPrograms(std::chrono::steady_clock::time_point until) {
    std::vector<ofShader*>& all = pendingPrograms();
    bool first = true;
    while (!all.empty() && (first || std::chrono::steady_clock::now() < until)) {
        all.front()->linkIfPending();
        first = false;
    }
    return all.size();
}

// unload also takes a waiting object off the queue, so a destroyed object is never linked later.
ofShader::~ofShader() { unload(); }

// A base of "shaders/blur" reads "shaders/blur.vert" and "shaders/blur.frag".
bool ofShader::load(const std::string& base) {
    return load(base + ".vert", base + ".frag");
}

namespace {
// Program files sit beside the data folder ("../shaders/" from it): the ".." is resolved in the
// name, so they are found also when the data folder itself does not exist.
std::string programFile(const std::string& path) {
    return std::filesystem::path(ofToDataPath(path, true)).lexically_normal().string();
}
}  // namespace

bool ofShader::load(const std::string& vertPath, const std::string& fragPath) {
    // The program's name is the fragment path without ".frag" and folders: "../shaders/blur.frag"
    // gives "blur". The length test leaves a bare ".frag" whole.
    std::string base = fragPath;
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".frag") == 0) base.resize(base.size() - 5);
    const std::string nm = lastComponent(base);
    std::string vs, fs;
    const std::string vertFile = programFile(vertPath), fragFile = programFile(fragPath);
    // A read failure drops any earlier program, so a failed reload leaves nothing loaded; the name
    // is kept for later messages.
    if (!readText(vertFile, vs) || !readText(fragFile, fs)) {
        unload();
        name = nm;
        std::cerr << "[kit] program \"" << nm << "\": cannot read " << vertFile << " / " << fragFile << std::endl;
        return false;
    }
    // Deferral needs a ready context; without one, loadFromSource runs at once and returns false.
    if (deferLinking && ofgl::ready()) {
        unload();
        name = nm;
        pendingVertex = std::move(vs);
        pendingFragment = std::move(fs);
        pending = true;
        // The queue holds this object's address. unload, which the destructor runs, removes it
        // again.
        pendingPrograms().push_back(this);
        return true;
    }
    return loadFromSource(vs, fs, nm);
}

// Called from const queries: a waiting program is linked first, so that what they answer is what the
// program will be (the object itself is never const: programs are members of their users).
void ofShader::linkIfPending() const {
    if (!pending) return;
    ofShader* self = const_cast<ofShader*>(this);
    // The flag and the queue entry are cleared before linking, so a link that fails is not retried
    // and the queue always shrinks.
    self->pending = false;
    forgetPending(this);
    const std::string vertex = std::move(self->pendingVertex), fragment = std::move(self->pendingFragment);
    // The sources were moved into locals; the clears leave the members empty whatever state the
    // move left them in.
    self->pendingVertex.clear();
    self->pendingFragment.clear();
    self->loadFromSource(vertex, fragment, name);
}

bool ofShader::loadFromSource(const std::string& vertSource, const std::string& fragSource,
                              const std::string& programName) {
    // The earlier program is released first, so a failed compile or link leaves the object
    // unloaded rather than holding the old program.
    unload();
    name = programName;
    if (!ofgl::ready()) return false;
    GLuint v = compileStage(GL_VERTEX_SHADER, vertSource, name, "vertex stage");
    GLuint f = compileStage(GL_FRAGMENT_SHADER, fragSource, name, "fragment stage");
    // Both stages are compiled before this test, so both logs are printed when both fail.
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // These bindings take effect only at glLinkProgram. They give every program position,
    // texcoord, color and extra at 0..3 and fragColor at draw buffer 0, whatever order the shader
    // declares them in.
    glBindAttribLocation(p, 0, "position");
    glBindAttribLocation(p, 1, "texcoord");
    glBindAttribLocation(p, 2, "color");
    glBindAttribLocation(p, 3, "extra");
    glBindFragDataLocation(p, 0, "fragColor");
    glLinkProgram(p);
    // After linking, the program keeps its code, so the stages can be detached and deleted.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        std::cerr << "[kit] program \"" << name << "\" does not link: " << oneLine(log) << std::endl;
        glDeleteProgram(p);
        return false;
    }
    program = p;
    // isLoaded compares this generation, so a program from a context that has since been replaced
    // reads as not loaded.
    generation = ofgl::generation();
    GLint count = 0, maxLen = 0;
    glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(p, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLen);
    // Sized from the longest name plus a terminator, and at least two bytes, so glGetActiveUniform
    // does not cut a name.
    std::vector<char> buf(static_cast<size_t>(std::max(maxLen, 1)) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei len = 0;
        glGetActiveUniform(p, static_cast<GLuint>(i), static_cast<GLsizei>(buf.size()), &len, &size, &type, buf.data());
        std::string uname(buf.data(), static_cast<size_t>(len));
        // Arrays are reported as "name[0]". The key is cut to "name", so setters find an array by
        // its plain name, at the location of element 0.
        size_t bracket = uname.find('[');
        if (bracket != std::string::npos) uname.resize(bracket);
        UniformInfo info;
        info.location = glGetUniformLocation(p, uname.c_str());
        info.type = type;
        info.size = size;
        // Uniforms without a location are not recorded but still count toward the budget, which
        // adds size times components: a vec3 array of 4 adds 12.
        if (info.location >= 0) uniforms[uname] = info;
        uniformComponents += size * componentsOf(type);
    }
    return true;
}

void ofShader::unload() {
    if (pending) {
        pending = false;
        forgetPending(this);
        pendingVertex.clear();
        pendingFragment.clear();
    }
    if (program) {
        // glDeleteProgram is called only in the context that made the program; one from an earlier
        // context is only dropped from ofgl's records. Unbinding first keeps ofgl's current
        // program in step.
        if (ofgl::ready() && generation == ofgl::generation()) {
            if (ofgl::currentProgram() == program) ofgl::useProgram(0, "");
            glDeleteProgram(program);
        }
        ofgl::forgetProgram(program);
    }
    program = 0;
    generation = 0;
    uniforms.clear();
    uniformComponents = 0;
    unitsBound = 0;
}

// A waiting program is linked here first, so the answer reflects the linked result.
bool ofShader::isLoaded() const {
    linkIfPending();
    return program != 0 && generation == ofgl::generation();
}

unsigned int ofShader::getProgram() const { return isLoaded() ? program : 0; }

// True only when this program is the one ofgl has current, which every setter requires.
bool ofShader::bound() const { return isLoaded() && ofgl::ready() && ofgl::currentProgram() == program; }

void ofShader::begin() {
    if (!isLoaded() || !ofgl::ready()) return;
    ofgl::useProgram(program, name);
    // The bind is logged with the current render target so the draw log shows which pass used the
    // program.
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::ProgramBind, name, name, "", {}, ofgl::currentTargetId(), 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
}

void ofShader::end() {
    if (!isLoaded() || !ofgl::ready()) return;
    // Units this program bound are released even when another program replaced it meanwhile, so no
    // later pass samples a stale second image (or its own render target).
    for (int unit = 0; unit < 32; ++unit) {
        if (unitsBound & (1u << unit)) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    unitsBound = 0;
    // Units are released before this test, so they are cleared even when another program is
    // current; only that program's bind is left alone.
    if (ofgl::currentProgram() != program) return;
    ofgl::useProgram(0, "");
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::ProgramUnbind, name, name, "", {}, ofgl::currentTargetId(), 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
}

const ofShader::UniformInfo* ofShader::find(const std::string& uniform) const {
    auto it = uniforms.find(uniform);
    return it == uniforms.end() ? nullptr : &it->second;
}

// b of 0 means only a is accepted.
bool ofShader::typeIs(const UniformInfo* u, unsigned int a, unsigned int b) const {
    return u && (u->type == a || (b != 0 && u->type == b));
}

bool ofShader::getUniformInfo(const std::string& uniform, unsigned int& glType, int& size) const {
    linkIfPending();
    const UniformInfo* u = find(uniform);
    if (!u) return false;
    glType = u->type;
    size = u->size;
    return true;
}


// Counts of a program from an earlier context, or one that failed to link, read as 0.
int ofShader::getActiveUniformComponents() const { return isLoaded() ? uniformComponents : 0; }

void ofShader::logUniform(const std::string& uniform, const char* type, std::initializer_list<float> v) {
    if (!ofDrawLogIsEnabled()) return;
    ofDrawLogEntry e{ofDrawLogKind::Uniform, uniform, name, type, std::vector<float>(v), ofgl::currentTargetId(), 0, 0};
    ofDrawLogDetail::add(std::move(e));
}

// A setter whose type differs from the declaration changes nothing (as GL would, with an error).

void ofShader::setUniform1f(const std::string& n, float v) {
    // Setters act only while this program is current, so glUniform reaches it. The call is logged
    // even when the uniform is missing or of another type.
    if (!bound()) return;
    logUniform(n, "1f", {v});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_FLOAT)) glUniform1f(u->location, v);
}

void ofShader::setUniform2f(const std::string& n, float v1, float v2) {
    if (!bound()) return;
    logUniform(n, "2f", {v1, v2});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_FLOAT_VEC2)) glUniform2f(u->location, v1, v2);
}

void ofShader::setUniform3f(const std::string& n, float v1, float v2, float v3) {
    if (!bound()) return;
    logUniform(n, "3f", {v1, v2, v3});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_FLOAT_VEC3)) glUniform3f(u->location, v1, v2, v3);
}

void ofShader::setUniform4f(const std::string& n, float v1, float v2, float v3, float v4) {
    if (!bound()) return;
    logUniform(n, "4f", {v1, v2, v3, v4});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_FLOAT_VEC4)) glUniform4f(u->location, v1, v2, v3, v4);
}

void ofShader::setUniform1i(const std::string& n, int v) {
    if (!bound()) return;
    logUniform(n, "1i", {static_cast<float>(v)});
    const UniformInfo* u = find(n);
    // Besides int and bool, sampler uniforms accept an int, the texture unit number.
    if (typeIs(u, GL_INT, GL_BOOL) || typeIs(u, GL_SAMPLER_2D_RECT, GL_SAMPLER_2D)) glUniform1i(u->location, v);
}

void ofShader::setUniform2i(const std::string& n, int v1, int v2) {
    if (!bound()) return;
    logUniform(n, "2i", {static_cast<float>(v1), static_cast<float>(v2)});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_INT_VEC2)) glUniform2i(u->location, v1, v2);
}

void ofShader::setUniform1fv(const std::string& n, const float* values, int count) {
    if (!bound() || !values || count <= 0) return;
    const UniformInfo* u = find(n);
    // Capped at the declared array size so GL is not given more elements than exist. When the
    // uniform is missing, used is the whole count and only the log sees it.
    const int used = u ? std::min(count, u->size) : count;
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::Uniform, n, name, "1fv", std::vector<float>(values, values + used),
                         ofgl::currentTargetId(), 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
    if (typeIs(u, GL_FLOAT)) glUniform1fv(u->location, used, values);
}

void ofShader::setUniformMatrix4f(const std::string& n, const float* m16) {
    if (!bound() || !m16) return;
    logUniform(n, "mat4", {});
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_FLOAT_MAT4)) glUniformMatrix4fv(u->location, 1, GL_FALSE, m16);
}

void ofShader::setUniformTexture(const std::string& n, const ofTexture& tex, int unit) {
    if (!bound() || unit < 0 || unit > 31) return;
    const GLuint texName = tex.getTextureId();
    logUniform(n, "tex", {static_cast<float>(texName), static_cast<float>(unit)});
    // Unit 0 is made active again afterwards, so later texture calls elsewhere still target unit
    // 0.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE, texName);
    glActiveTexture(GL_TEXTURE0);
    // The unit is recorded even when the uniform is missing or mistyped, since the texture is
    // already bound and end must release it.
    unitsBound |= 1u << unit;
    const UniformInfo* u = find(n);
    if (typeIs(u, GL_SAMPLER_2D_RECT, GL_SAMPLER_2D)) glUniform1i(u->location, unit);
}
