/*
 * Provides file and folder helpers over POSIX calls: data and base folder resolution, atomic file
 * replacement, whole-file buffers, path string utilities, a file stream wrapper and directory
 * listing. The folder roots live in one mutex-guarded Folders record filled lazily: TVX_BASE_DIR
 * and TVX_DATA_DIR are read once, the base defaults to the executable's folder and the data folder
 * to the base plus "data/". Relative paths in the other helpers go through ofToDataPath, so
 * changing the roots changes where they read and write. ofAtomicWrite writes a uniquely named
 * temporary beside the target, syncs it and renames it over the target.
 */
#include "kit/ofFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kit/ofLog.h"
#include "kit/ofUtils.h"

// ---- folders --------------------------------------------------------------
namespace {
// baseKnown and dataExplicit record whether each root is fixed; until then base and data are not
// used.
struct Folders {
    std::mutex mutex;
    bool baseKnown = false;
    std::string base;           // ends in "/"
    bool dataExplicit = false;  // set by the setter or TVX_DATA_DIR
    bool envRead = false;
    std::string data;           // ends in "/" when explicit
};

// Function-local static, so the record exists before any static initialiser asks for a path.
Folders& folders() {
    static Folders f;
    return f;
}

std::string withSlash(const std::string& p) {
    // An empty path stays empty rather than becoming "/".
    if (p.empty()) return p;
    return p.back() == '/' ? p : p + "/";
}

// Called with the lock held.
void readEnvironment(Folders& f) {
    // The environment is read once; variables changed later are not seen until
    // ofResetFoldersForTest marks it unread.
    if (f.envRead) return;
    f.envRead = true;
    const char* base = std::getenv("TVX_BASE_DIR");
    // An empty variable counts as unset.
    if (!f.baseKnown && base && *base) {
        f.base = withSlash(base);
        f.baseKnown = true;
    }
    const char* data = std::getenv("TVX_DATA_DIR");
    if (!f.dataExplicit && data && *data) {
        f.data = withSlash(data);
        f.dataExplicit = true;
    }
}

std::string baseLocked(Folders& f) {
    readEnvironment(f);
    if (!f.baseKnown) {
        // Default base: the executable's folder, which itself falls back to the working directory.
        f.base = ofFilePath::getCurrentExeDir();
        f.baseKnown = true;
    }
    return f.base;
}

std::string dataLocked(Folders& f) {
    readEnvironment(f);
    // An explicit data root is used as is; otherwise it follows the base, e.g. base "/opt/app/"
    // gives "/opt/app/data/".
    if (f.dataExplicit) return f.data;
    return baseLocked(f) + "data/";
}

// False for an empty path without calling stat.
bool statPath(const std::string& p, struct stat& st) { return !p.empty() && ::stat(p.c_str(), &st) == 0; }

// Creates the folder and any missing parents, parents first by recursion; true when the folder
// ends up a directory, false when some part exists as something else.
bool makeDirs(const std::string& folder) {
    if (folder.empty()) return true;
    std::string p = ofFilePath::removeTrailingSlash(folder);
    if (p.empty()) return true;  // "/"
    struct stat st;
    if (statPath(p, st)) return S_ISDIR(st.st_mode);
    std::size_t slash = p.find_last_of('/');
    // slash > 0 stops at the root: "/a" has no parent to make.
    if (slash != std::string::npos && slash > 0) {
        if (!makeDirs(p.substr(0, slash))) return false;
    }
    if (::mkdir(p.c_str(), 0777) == 0) return true;
    // The folder may appear between the stat and mkdir; EEXIST still counts as success if it is a
    // directory.
    return errno == EEXIST && statPath(p, st) && S_ISDIR(st.st_mode);
}
}  // namespace

// Absolute paths pass through; relative ones get the data root in front, e.g. "img/a.png" with
// root "/opt/app/data/" gives "/opt/app/data/img/a.png". With absolute set, a result that is still
// relative gets the working directory in front.
std::string ofToDataPath(const std::string& path, bool absolute) {
    std::string out;
    if (ofFilePath::isAbsolute(path)) {
        out = path;
    } else {
        Folders& f = folders();
        std::lock_guard<std::mutex> lock(f.mutex);
        out = dataLocked(f) + path;
    }
    if (absolute && !ofFilePath::isAbsolute(out)) out = ofFilePath::getCurrentWorkingDirectory() + out;
    return out;
}

void ofSetDataPathRoot(const std::string& folder) {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    // Reading the environment first means a later lazy read cannot overwrite this setting.
    readEnvironment(f);
    f.data = withSlash(folder);
    // An empty folder returns to the default data root under the base folder.
    f.dataExplicit = !folder.empty();
}

std::string ofGetDataPathRoot() {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    return dataLocked(f);
}

void ofSetBaseFolder(const std::string& folder) {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    readEnvironment(f);
    if (folder.empty()) {
        // With an empty folder the next query falls back to the executable's folder.
        f.baseKnown = false;
    } else {
        f.base = withSlash(folder);
        f.baseKnown = true;
    }
}

std::string ofGetBaseFolder() {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    return baseLocked(f);
}

// Forgets every setting and marks the environment unread, so the next query reads the variables
// again.
void ofResetFoldersForTest() {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.baseKnown = false;
    f.dataExplicit = false;
    f.envRead = false;
    f.base.clear();
    f.data.clear();
}

// Relative folders are made under the data root.
bool ofCreateDirectories(const std::string& folder) { return makeDirs(ofToDataPath(folder)); }

bool ofAtomicWrite(const std::string& path, const std::string& content) {
    return ofAtomicWrite(path, content.data(), content.size());
}

namespace {

// The file a name finally stands for: symbolic links are followed (a relative link resolves against
// the folder of the link), so the replacement lands on the target and the link stays a link. A name
// that is no link, or a link to a file not there yet, is returned as the last name reached. False
// for a loop of links.
bool followLinks(std::string& name) {
    // Gives up after 40 hops, treating that as a loop.
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // Stops at anything that is not a link, including a name that does not exist yet.
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.c_str(), &link[0], link.size());
        if (n < 0) return true;
        link.resize(static_cast<std::size_t>(n));
        // Relative link text is joined to the link's own folder, e.g. link "/d/l" holding "x"
        // gives "/d/x".
        name = (!link.empty() && link[0] == '/') ? link : ofFilePath::getEnclosingDirectory(name) + link;
    }
    return false;
}

// A new file beside `target` for its replacement, opened for writing: created exclusively under a
// name no other writer uses (this process's id and a count of its own), so that nothing already at
// that name, a link least of all, is ever written through. -1 (errno set) when none could be made.
int createTemporary(const std::string& target, std::string& name) {
    // Shared by all threads; the atomic fetch gives each attempt its own number.
    static std::atomic<uint64_t> count{0};
    for (int attempt = 0; attempt < 100; attempt++) {
        name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(count.fetch_add(1));
        // O_EXCL with O_NOFOLLOW refuses any existing name, link or not; the 0666 mode is reduced
        // by the umask.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name clash is retried; any other error returns -1 at once with errno from open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file is protected when this process may not write it, or when no one may (the write bits are all
// clear; a process running as root passes the access check, but the owner's choice still holds).
bool isProtected(const std::string& name, const struct stat& st) {
    // Mode bits are checked first, since access alone would pass for root.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(name.c_str(), W_OK) != 0;
}

}  // namespace

// Steps run in this order: resolve and follow links, refuse a protected target, make the folder,
// write a temporary, copy permissions, write all bytes, fsync, close and rename; the old file is
// touched only by the final rename.
bool ofAtomicWrite(const std::string& path, const char* data, std::size_t size) {
    std::string target = ofToDataPath(path);
    // An empty path, or one ending in a slash, names a folder rather than a file.
    if (path.empty() || target.empty() || target.back() == '/') {
        ofLogError() << "could not write \"" << path << "\": not a file name";
        return false;
    }
    if (!followLinks(target)) {
        ofLogError() << "could not write \"" << path << "\": too many symbolic links";
        return false;
    }
    // the rename would replace a file that its owner made read-only: refuse instead
    struct stat old;
    // Only an existing regular file counts as replaced; its permissions are copied and its write
    // protection honoured.
    const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replaces && isProtected(target, old)) {
        ofLogError() << "could not write \"" << target << "\": the file is read-only (old file kept)";
        return false;
    }
    const std::string folder = ofFilePath::getEnclosingDirectory(target);
    if (!makeDirs(folder)) {
        ofLogError() << "could not write \"" << target << "\": cannot create folder " << folder;
        return false;
    }
    std::string tmp;
    const int fd = createTemporary(target, tmp);
    if (fd < 0) {
        ofLogError() << "could not write \"" << target << "\": " << std::strerror(errno);
        return false;
    }
    int err = 0;
    // the new file keeps the permissions of the one it replaces
    if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    std::size_t done = 0;
    // Loops because write may take fewer bytes than asked; EINTR retries, and a zero-byte write is
    // turned into EIO so the loop cannot spin.
    while (!err && done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync before the rename so the new content is on disk before the name points at it.
    if (!err && ::fsync(fd) != 0) err = errno;
    // A close error counts only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    // On any failure the temporary is removed and the target is left as it was.
    if (err) {
        ::unlink(tmp.c_str());
        ofLogError() << "could not write \"" << target << "\": " << std::strerror(err) << " (old file kept)";
        return false;
    }
    return true;
}

// ---- ofBuffer ---------------------------------------------------------------
ofBuffer::ofBuffer(const char* data, std::size_t size) { set(data, size); }
ofBuffer::ofBuffer(const std::string& text) { set(text); }

// A null pointer or zero size empties the buffer.
void ofBuffer::set(const char* data, std::size_t size) {
    if (!data || size == 0) {
        data_.clear();
        return;
    }
    data_.assign(data, data + size);
}
void ofBuffer::set(const std::string& text) { data_.assign(text.begin(), text.end()); }
void ofBuffer::append(const char* data, std::size_t size) {
    if (data && size) data_.insert(data_.end(), data, data + size);
}
void ofBuffer::append(const std::string& text) { data_.insert(data_.end(), text.begin(), text.end()); }
// allocate zero-fills the whole buffer; resize keeps existing bytes and zero-fills only new ones.
void ofBuffer::allocate(std::size_t size) { data_.assign(size, 0); }
void ofBuffer::resize(std::size_t size) { data_.resize(size, 0); }
void ofBuffer::clear() { data_.clear(); }

// Splits on '\n' only, so a '\r' stays in its line; inner empty lines are kept and a final newline
// adds none, e.g. "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> ofBuffer::getLines() const {
    std::vector<std::string> lines;
    if (data_.empty()) return lines;
    std::string cur;
    for (char c : data_) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Always reads in binary; the flag is ignored.
ofBuffer ofBufferFromFile(const std::string& path, bool /*binary*/) {
    ofBuffer buf;
    if (path.empty()) return buf;
    std::string p = ofToDataPath(path);
    struct stat st;
    // Regular files only (a device or a pipe could never end).
    if (!statPath(p, st) || !S_ISREG(st.st_mode)) return buf;
    std::ifstream in(p, std::ios::binary);
    if (!in) return buf;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() marks a read error; reaching the end only sets eof and fail, which is expected here.
    if (in.bad()) return buf;
    buf.set(content);
    return buf;
}

// Writes in place, truncating the file first, unlike ofAtomicWrite.
bool ofBufferToFile(const std::string& path, const ofBuffer& buffer, bool /*binary*/) {
    std::string p = ofToDataPath(path);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(buffer.getData(), static_cast<std::streamsize>(buffer.size()));
    out.flush();
    return static_cast<bool>(out);
}

// ---- ofFilePath ---------------------------------------------------------------
namespace ofFilePath {

// Reads the /proc/self/exe link and keeps its folder with a trailing slash, e.g. "/opt/app/run"
// gives "/opt/app/"; falls back to the working directory when the link cannot be read.
std::string getCurrentExeDir() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return getCurrentWorkingDirectory();
    // readlink adds no terminator; buf has room for PATH_MAX + 1 bytes.
    buf[n] = 0;
    std::string p(buf);
    std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return getCurrentWorkingDirectory();
    return p.substr(0, slash + 1);
}

std::string getCurrentWorkingDirectory() {
    char buf[PATH_MAX + 1];
    // "/" when getcwd fails.
    if (!::getcwd(buf, sizeof buf)) return "/";
    return withSlash(buf);
}

// Trailing slashes are ignored, so "a/b/" gives "b".
std::string getFileName(const std::string& path) {
    std::string p = removeTrailingSlash(path);
    std::size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string getBaseName(const std::string& path) {
    std::string name = getFileName(path);
    std::size_t dot = name.find_last_of('.');
    // A leading dot belongs to the name: ".bashrc" has no extension.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string getFileExt(const std::string& path) {
    std::string name = getFileName(path);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

std::string removeExt(const std::string& path) {
    std::string ext = getFileExt(path);
    if (ext.empty()) return path;
    // Drops the extension and its dot, e.g. "a/b.tar.gz" gives "a/b.tar".
    return path.substr(0, path.size() - ext.size() - 1);
}

// Returns the folder with its trailing slash, or "" when there is no slash, e.g. "/x/y.txt" gives
// "/x/" and "y.txt" gives "".
std::string getEnclosingDirectory(const std::string& path, bool bRelativeToData) {
    std::string p = bRelativeToData ? ofToDataPath(path) : path;
    p = removeTrailingSlash(p);
    std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return "";
    return p.substr(0, slash + 1);
}

std::string getAbsolutePath(const std::string& path, bool bRelativeToData) {
    if (bRelativeToData) return ofToDataPath(path, true);
    if (isAbsolute(path)) return path;
    return getCurrentWorkingDirectory() + path;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // An absolute second part replaces the first.
    if (isAbsolute(b)) return b;
    return withSlash(a) + b;
}

std::string addTrailingSlash(const std::string& path) { return withSlash(path); }

std::string removeTrailingSlash(const std::string& path) {
    // Keeps at least one character, so "/" stays "/" while "a//" gives "a".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace ofFilePath

// ---- ofFile -------------------------------------------------------------------
ofFile::ofFile() = default;

ofFile::ofFile(const std::string& path, Mode mode, bool binary) { open(path, mode, binary); }

// A copy names the same file; it re-opens it only for reading (a second
// writer would truncate the file again).
ofFile::ofFile(const ofFile& other) : std::basic_ios<char>(), std::fstream() {
    // A ReadOnly source opens for reading; any other mode becomes Reference, which opens nothing.
    open(other.path_, other.mode_ == ReadOnly ? ReadOnly : Reference, other.binary_);
}

ofFile& ofFile::operator=(const ofFile& other) {
    if (this != &other) open(other.path_, other.mode_ == ReadOnly ? ReadOnly : Reference, other.binary_);
    return *this;
}

ofFile::~ofFile() = default;

bool ofFile::open(const std::string& path, Mode mode, bool binary) {
    close();
    path_ = path;
    mode_ = mode;
    binary_ = binary;
    return changeMode(mode, binary);
}

bool ofFile::changeMode(Mode mode, bool binary) {
    // Closing and clearing the error flags keeps a failed earlier open from blocking the new one.
    if (std::fstream::is_open()) std::fstream::close();
    std::fstream::clear();
    mode_ = mode;
    binary_ = binary;
    // Reference mode, or no path, only records the name and returns true.
    if (mode == Reference || path_.empty()) return true;
    std::ios::openmode m = binary ? std::ios::binary : std::ios::openmode();
    switch (mode) {
        case ReadOnly: m |= std::ios::in; break;
        // WriteOnly truncates; ReadWrite needs an existing file, since in|out does not create one.
        case WriteOnly: m |= std::ios::out | std::ios::trunc; break;
        case ReadWrite: m |= std::ios::in | std::ios::out; break;
        case Append: m |= std::ios::out | std::ios::app; break;
        case Reference: break;
    }
    // The path is resolved against the data root.
    std::fstream::open(getAbsolutePath(), m);
    return std::fstream::is_open();
}

void ofFile::close() {
    if (std::fstream::is_open()) std::fstream::close();
    std::fstream::clear();
}

bool ofFile::exists() const {
    struct stat st;
    return statPath(getAbsolutePath(), st);
}

bool ofFile::isFile() const {
    struct stat st;
    return statPath(getAbsolutePath(), st) && S_ISREG(st.st_mode);
}

bool ofFile::isDirectory() const {
    struct stat st;
    return statPath(getAbsolutePath(), st) && S_ISDIR(st.st_mode);
}

std::string ofFile::getAbsolutePath() const {
    if (path_.empty()) return "";
    return ofToDataPath(path_, true);
}

std::string ofFile::getFileName() const { return ofFilePath::getFileName(path_); }
std::string ofFile::getBaseName() const { return ofFilePath::getBaseName(path_); }
std::string ofFile::getExtension() const { return ofFilePath::getFileExt(path_); }
std::string ofFile::getEnclosingDirectory() const {
    return path_.empty() ? "" : ofFilePath::getEnclosingDirectory(getAbsolutePath(), false);
}

// 0 for a missing file as well as an empty one.
uint64_t ofFile::getSize() const {
    struct stat st;
    if (!statPath(getAbsolutePath(), st)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

ofBuffer ofFile::readToBuffer() { return ofBufferFromFile(getAbsolutePath()); }

// Closes the stream, writes through ofBufferToFile and leaves the object in Reference mode.
bool ofFile::writeFromBuffer(const ofBuffer& buffer) {
    if (path_.empty()) return false;
    close();
    bool ok = ofBufferToFile(getAbsolutePath(), buffer);
    mode_ = Reference;
    return ok;
}

bool ofFile::remove() {
    close();
    return !path_.empty() && ::unlink(getAbsolutePath().c_str()) == 0;
}

bool ofFile::doesFileExist(const std::string& path, bool bRelativeToData) {
    if (path.empty()) return false;
    struct stat st;
    return statPath(bRelativeToData ? ofToDataPath(path) : path, st);
}

bool ofFile::removeFile(const std::string& path, bool bRelativeToData) {
    if (path.empty()) return false;
    std::string p = bRelativeToData ? ofToDataPath(path) : path;
    return ::unlink(p.c_str()) == 0;
}

// ---- ofDirectory ---------------------------------------------------------------
ofDirectory::ofDirectory(const std::string& path) { open(path); }

// Only records the path and forgets old names; listing happens in listDir.
void ofDirectory::open(const std::string& path) {
    path_ = path;
    names_.clear();
}

void ofDirectory::close() {
    path_.clear();
    names_.clear();
}

// Extensions are stored lowercase without a leading dot and accumulate over calls; "*" clears the
// filter so every name passes.
void ofDirectory::allowExt(const std::string& extension) {
    std::string e = extension;
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    if (e == "*") {
        extensions_.clear();
        return;
    }
    extensions_.push_back(ofToLower(e));
}

std::size_t ofDirectory::listDir(const std::string& path) {
    open(path);
    return listDir();
}

std::size_t ofDirectory::listDir() {
    names_.clear();
    // An empty path lists the data folder itself.
    std::string abs = ofToDataPath(path_);
    DIR* dir = ::opendir(abs.c_str());
    if (!dir) {
        ofLogError() << "could not list \"" << abs << "\"";
        return 0;
    }
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Hidden names are those starting with a dot.
        if (!showHidden_ && !name.empty() && name[0] == '.') continue;
        if (!extensions_.empty()) {
            std::string ext = ofToLower(ofFilePath::getFileExt(name));
            // Compared lowercase, so "PNG" matches a filter of "png"; a name with no extension
            // passes only if "" was allowed.
            if (std::find(extensions_.begin(), extensions_.end(), ext) == extensions_.end()) continue;
        }
        names_.push_back(name);
    }
    ::closedir(dir);
    // std::string compares as unsigned bytes: byte order.
    std::sort(names_.begin(), names_.end());
    return names_.size();
}

std::string ofDirectory::getPath(std::size_t i) const {
    if (i >= names_.size()) return "";
    // The path as given plus the name, so a relative path stays relative to the data root.
    return withSlash(path_) + names_[i];
}

std::string ofDirectory::getName(std::size_t i) const { return i < names_.size() ? names_[i] : ""; }

ofFile ofDirectory::getFile(std::size_t i, ofFile::Mode mode, bool binary) const {
    // Out of range gives a default ofFile with no path.
    if (i >= names_.size()) return ofFile();
    return ofFile(getPath(i), mode, binary);
}

std::vector<ofFile> ofDirectory::getFiles() const {
    std::vector<ofFile> out;
    out.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) out.push_back(getFile(i));
    return out;
}

std::string ofDirectory::getAbsolutePath() const { return path_.empty() ? "" : ofToDataPath(path_, true); }

bool ofDirectory::exists() const { return !path_.empty() && doesDirectoryExist(path_); }

bool ofDirectory::createDirectory(const std::string& path, bool bRelativeToData, bool recursive) {
    if (path.empty()) return false;
    std::string p = ofFilePath::removeTrailingSlash(bRelativeToData ? ofToDataPath(path) : path);
    if (recursive) return makeDirs(p);
    struct stat st;
    if (statPath(p, st)) return S_ISDIR(st.st_mode);
    // Non-recursive: fails when the parent folder is missing.
    return ::mkdir(p.c_str(), 0777) == 0;
}

bool ofDirectory::doesDirectoryExist(const std::string& path, bool bRelativeToData) {
    if (path.empty()) return false;
    struct stat st;
    return statPath(bRelativeToData ? ofToDataPath(path) : path, st) && S_ISDIR(st.st_mode);
}

namespace {
// Removes p and, for a directory, everything below it depth first; lstat makes a link be unlinked
// itself rather than followed.
bool removeTree(const std::string& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return false;
    bool ok = true;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Recursing before the && means every entry is tried even after a failure, while ok
        // remembers it.
        ok = removeTree(p + "/" + name) && ok;
    }
    ::closedir(dir);
    return ::rmdir(p.c_str()) == 0 && ok;
}
}  // namespace

bool ofDirectory::removeDirectory(const std::string& path, bool deleteIfNotEmpty, bool bRelativeToData) {
    if (path.empty()) return false;
    std::string p = ofFilePath::removeTrailingSlash(bRelativeToData ? ofToDataPath(path) : path);
    // Without deleteIfNotEmpty only an empty folder can be removed.
    if (deleteIfNotEmpty) return removeTree(p);
    return ::rmdir(p.c_str()) == 0;
}
