// Thin layers over POSIX. A failed call gives false or an empty text and leaves errno as the call set it.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace PAL {

class Path {
public:
    static constexpr char GetSeparator() { return '/'; }
    // Puts a separator between the two unless the first is empty or ends with one.
    static std::string Combine(const std::string& first, const std::string& second);
    static std::string GetDirectoryName(const std::string& path);
    static std::string GetAbsolute(const std::string& path);
    static bool IsAbsolute(const std::string& path);
};

class Directory {
public:
    // Both are true for a directory that exists. Only MakePath creates missing parents.
    static bool Create(const std::string& path);
    static bool MakePath(const std::string& path);
    // Removes all that is below it too; true for a path that does not exist.
    static bool Remove(const std::string& path);
};

class FileOp {
public:
    // The parts of "directory/name.extension".
    struct FilenamePartsType {
        std::string name;
        std::string extension;
        std::string directory;
    };
    using FilenamePartsList = std::vector<FilenamePartsType>;

    static bool CheckFileExists(const std::string& path);
    static bool CheckIsDir(const std::string& path);
    // False when both name the same file.
    static bool CopyOverFile(const std::string& source, const std::string& destination);
    // A rename, which replaces an existing destination in one step whatever `overwrite` says.
    static bool Move(const std::string& source, const std::string& destination, bool overwrite);
    static bool Delete(const std::string& path);

    static bool GetFileInfo(const std::string& path, FilenamePartsType& parts);
    static std::string PartsToString(const FilenamePartsType& parts);
    static bool HasFileExtension(const std::string& path);
    // The text before and after the last separator; for both, the whole path when it has none.
    static std::string GetDirectory(const std::string& path);
    static std::string GetFileName(const std::string& path);

    static std::string GetAbsolutePath(const std::string& path);
    static std::string GetCurrentWorkingDirectory();
    static bool SetCurrentWorkingDirectory(const std::string& path);

    // Both append to the list. A directory comes after its contents, with its own path as `directory` and no name.
    // Links to directories are not entered.
    static bool GetFileInfoList(const std::string& directory, FilenamePartsList& list);
    static bool GetFileInfoListRecursive(const std::string& directory, FilenamePartsList& list, bool filesOnly);
};

class HostIdentity {
public:
    // Asked of the system once; "INVALID" when that fails.
    static const char* GetHostName();
};

// A stream on a new file that goes with it. When no file can be made the stream is not open and the name is empty.
class TemporaryFile : public std::fstream {
public:
    TemporaryFile();
    // The pattern ends in "XXXXXX".
    TemporaryFile(const std::string& directory, const std::string& pattern);
    ~TemporaryFile() override;

    const std::string& getFilename() const { return m_Filename; }
    std::streampos getSize();

private:
    void setPath(const std::string& directory, const std::string& pattern);

    std::string m_Filename;
};

class StringOp {
public:
    // Returns the source's length, so a result of `size` or more means that the copy was cut.
    static size_t strlcpy(char* destination, const char* source, size_t size);
};

} // namespace PAL
