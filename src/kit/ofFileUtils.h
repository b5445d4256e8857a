#pragma once
// Files, folders and whole-file buffers.
//
// Folders: the base folder (default: the executable's folder) holds the
// configuration; the data folder (default: base + "data/") is where relative
// paths resolve. Both can be set (tests use temporary folders); the
// environment variables TVX_BASE_DIR and TVX_DATA_DIR are read on first use.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// ---- folders --------------------------------------------------------------
// Relative -> data folder + path; an absolute path is returned unchanged.
// With absolute = true the result is made absolute against the current
// working folder (only matters when the data folder itself was set relative).
std::string ofToDataPath(const std::string& path, bool absolute = false);
void ofSetDataPathRoot(const std::string& folder);
std::string ofGetDataPathRoot();             // ends in "/"
void ofSetBaseFolder(const std::string& folder);
std::string ofGetBaseFolder();               // ends in "/"
// Forgets the folders set so far (the defaults and the environment apply again).
void ofResetFoldersForTest();

// Writes `content` to a temporary file of its own in the same folder
// (creating the folder if needed): a new name ("<path>.tmp" and a unique
// suffix), created exclusively, so that no file or link already there is
// written through and two writers of one file never share it. Every write is
// checked, the file flushed and synced, then renamed over `path`. On any
// failure the old file is left as it was, the temporary file is removed, one
// line is logged and false is returned. Relative paths resolve against the
// data folder. A symbolic link is written through: its target is replaced and
// the link stays. A read-only file (no write bit set, or not writable by this
// process) is refused and kept; a replaced file's permissions carry over to
// the new one.
bool ofAtomicWrite(const std::string& path, const std::string& content);
bool ofAtomicWrite(const std::string& path, const char* data, std::size_t size);

// Creates `folder` and its missing parents (absolute or data-relative).
bool ofCreateDirectories(const std::string& folder);

// ---- ofBuffer ---------------------------------------------------------------
class ofBuffer {
public:
    ofBuffer() = default;
    ofBuffer(const char* data, std::size_t size);
    explicit ofBuffer(const std::string& text);

    void set(const char* data, std::size_t size);
    void set(const std::string& text);
    void setText(const std::string& text) { set(text); }
    void append(const char* data, std::size_t size);
    void append(const std::string& text);
    void allocate(std::size_t size);       // zero filled
    void resize(std::size_t size);
    void clear();

    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    char* getData() { return data_.data(); }
    const char* getData() const { return data_.data(); }
    char* getBinaryBuffer() { return data_.data(); }
    const char* getBinaryBuffer() const { return data_.data(); }
    std::string getText() const { return std::string(data_.begin(), data_.end()); }
    operator std::string() const { return getText(); }
    // Lines split at "\n" (a trailing "\r" is kept; callers replace it).
    std::vector<std::string> getLines() const;

private:
    std::vector<char> data_;
};

// Whole file; a missing or unreadable file (or anything but a regular
// file) gives an empty buffer.
ofBuffer ofBufferFromFile(const std::string& path, bool binary = true);
// Plain (non-atomic) write; returns success.
bool ofBufferToFile(const std::string& path, const ofBuffer& buffer, bool binary = true);

// ---- ofFilePath ---------------------------------------------------------------
namespace ofFilePath {
std::string getCurrentExeDir();              // absolute, ends in "/"
std::string getCurrentWorkingDirectory();    // absolute, ends in "/"
std::string getFileName(const std::string& path);        // "a/b.txt" -> "b.txt"
std::string getBaseName(const std::string& path);        // "a/b.txt" -> "b"
std::string getFileExt(const std::string& path);         // "a/b.txt" -> "txt"
std::string removeExt(const std::string& path);
std::string getEnclosingDirectory(const std::string& path, bool bRelativeToData = false);  // ends in "/"
std::string getAbsolutePath(const std::string& path, bool bRelativeToData = true);
bool isAbsolute(const std::string& path);
std::string join(const std::string& a, const std::string& b);
std::string addTrailingSlash(const std::string& path);
std::string removeTrailingSlash(const std::string& path);
}  // namespace ofFilePath

// ---- ofFile -------------------------------------------------------------------
// A path plus an optional open stream (the object is itself the stream:
// `file << text`, `std::getline(file, line)`). Relative paths resolve
// against the data folder. A copy names the same file and re-opens it only
// when the original was opened for reading.
class ofFile : public std::fstream {
public:
    enum Mode { Reference, ReadOnly, WriteOnly, ReadWrite, Append };

    ofFile();
    explicit ofFile(const std::string& path, Mode mode = ReadOnly, bool binary = false);
    ofFile(const ofFile& other);
    ofFile& operator=(const ofFile& other);
    ~ofFile() override;

    // WriteOnly truncates; ReadWrite and Append keep the content.
    bool open(const std::string& path, Mode mode = ReadOnly, bool binary = false);
    bool changeMode(Mode mode, bool binary = false);
    void close();

    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;
    std::string path() const { return path_; }         // as given
    std::string getAbsolutePath() const;               // resolved, absolute
    std::string getFileName() const;
    std::string getBaseName() const;
    std::string getExtension() const;                  // without the dot
    std::string getEnclosingDirectory() const;         // absolute, ends in "/"
    uint64_t getSize() const;
    Mode getMode() const { return mode_; }

    ofBuffer readToBuffer();
    bool writeFromBuffer(const ofBuffer& buffer);
    bool remove();

    static bool doesFileExist(const std::string& path, bool bRelativeToData = true);
    static bool removeFile(const std::string& path, bool bRelativeToData = true);

private:
    std::string path_;
    Mode mode_ = Reference;
    bool binary_ = false;
};

// ---- ofDirectory ---------------------------------------------------------------
// Non-recursive listing sorted by name in byte order; hidden (dot) entries
// are skipped. getPath(i) is the listing path as given + "/" + name.
class ofDirectory {
public:
    ofDirectory() = default;
    explicit ofDirectory(const std::string& path);

    void open(const std::string& path);
    void close();
    // Restricts listings to these extensions (case-insensitive, no dot).
    void allowExt(const std::string& extension);
    void setShowHidden(bool show) { showHidden_ = show; }
    std::size_t listDir(const std::string& path);
    std::size_t listDir();

    std::size_t size() const { return names_.size(); }
    std::size_t numFiles() const { return names_.size(); }
    std::string getPath(std::size_t i) const;        // "" when out of range
    std::string getName(std::size_t i) const;        // "" when out of range
    ofFile getFile(std::size_t i, ofFile::Mode mode = ofFile::Reference, bool binary = false) const;
    std::vector<ofFile> getFiles() const;
    ofFile operator[](std::size_t i) const { return getFile(i); }
    void sort() {}                                   // listings are always sorted

    std::string path() const { return path_; }
    std::string getAbsolutePath() const;
    bool exists() const;
    bool isDirectory() const { return exists(); }

    static bool createDirectory(const std::string& path, bool bRelativeToData = true, bool recursive = false);
    static bool doesDirectoryExist(const std::string& path, bool bRelativeToData = true);
    static bool removeDirectory(const std::string& path, bool deleteIfNotEmpty, bool bRelativeToData = true);

private:
    std::string path_;
    std::vector<std::string> extensions_;
    std::vector<std::string> names_;
    bool showHidden_ = false;
};
