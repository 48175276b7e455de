/*
 * Wraps POSIX calls for paths, files, directories, the host name and temporary files. File
 * operations report failure as false or an empty string. Listing and removing trees both read a
 * directory through ReadEntries() and descend only into entries that IsRealDirectory() accepts, so
 * neither follows a link that it meets on the way. TemporaryFile creates its file in setPath() and
 * deletes it in the destructor, where an empty m_Filename means that there is none.
 */
#include "core/PAL.h"

#include "core/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace PAL {
namespace {

constexpr char kSeparator = Path::GetSeparator();
constexpr mode_t kDirectoryMode = 0777;

bool WriteAll(const FileDescriptor& file, const char* bytes, size_t count)
{
    while (count > 0) {
        // write() may take fewer bytes than asked, hence the loop, and TEMP_FAILURE_RETRY repeats
        // a call that a signal interrupted. A result of 0 counts as failure, or the loop might
        // never end.
        const ssize_t written = TEMP_FAILURE_RETRY(write(file.Get(), bytes, count));
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// False for a link to a directory.
bool IsRealDirectory(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The paths of a directory's entries without "." and "..", in the system's order.
std::optional<std::vector<std::string>> ReadEntries(const std::string& directory)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(directory.c_str()), closedir);
    // The errno of opendir() has to survive until the caller sees it, because Directory::Remove()
    // reads it.
    if (!stream)
        return std::nullopt;

    std::vector<std::string> paths;
    while (const dirent* entry = readdir(stream.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            paths.push_back(directory + kSeparator + entry->d_name);
    }
    return paths;
}

bool getFileInfoListRecursiveImpl(const std::string& directory, FileOp::FilenamePartsList& list, bool filesOnly,
                                  size_t depth)
{
    // Reaching the limit is not a failure, so a depth of 1 lists a directory's entries without
    // entering its subdirectories.
    if (depth == 0)
        return true;
    const auto entries = ReadEntries(directory);
    if (!entries)
        return false;

    for (auto path = entries->rbegin(); path != entries->rend(); ++path) {
        // Going down first puts a directory's contents ahead of the directory itself. On failure,
        // the entries gathered so far stay in the list.
        if (IsRealDirectory(*path) && !getFileInfoListRecursiveImpl(*path, list, filesOnly, depth - 1))
            return false;
        // CheckIsDir() follows links, so a link to a directory is treated as a directory here
        // although it was not entered.
        if (!FileOp::CheckIsDir(*path))
            FileOp::GetFileInfo(*path, list.emplace_back());
        else if (!filesOnly)
            FileOp::GetFileInfo(*path + kSeparator, list.emplace_back());
    }
    return true;
}

} // namespace

std::string Path::Combine(const std::string& first, const std::string& second)
{
    // An empty first part must not bring in a separator, which would turn a relative path into an
    // absolute one.
    return first.empty() || first.back() == kSeparator ? first + second : first + kSeparator + second;
}

std::string Path::GetDirectoryName(const std::string& path)
{
    return FileOp::GetDirectory(path);
}

std::string Path::GetAbsolute(const std::string& path)
{
    return FileOp::GetAbsolutePath(path);
}

bool Path::IsAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == kSeparator;
}

bool Directory::Create(const std::string& path)
{
    if (!FileOp::CheckFileExists(path))
        return mkdir(path.c_str(), kDirectoryMode) == 0;
    if (FileOp::CheckIsDir(path))
        return true;
    errno = ENOTDIR;
    return false;
}

// Works back to the nearest existing ancestor and creates directories on the way out: for "a/b/c"
// with only "a" present, it makes "a/b" and then "a/b/c".
bool Directory::MakePath(const std::string& path)
{
    if (path == ".")
        return true;
    if (!FileOp::CheckFileExists(path)) {
        // A separator at the very start means that the parent is the root.
        const size_t separator = path.rfind(kSeparator);
        if (separator != std::string::npos && separator != 0 && !MakePath(path.substr(0, separator)))
            return false;
        // It does not matter whether this call or another process creates it.
        mkdir(path.c_str(), kDirectoryMode);
    }
    return FileOp::CheckIsDir(path);
}

bool Directory::Remove(const std::string& path)
{
    const auto entries = ReadEntries(path);
    // A directory that is already gone counts as removed.
    if (!entries)
        return errno == ENOENT;

    const auto removeEntry = [](const std::string& entry) {
        return IsRealDirectory(entry) ? Remove(entry) : FileOp::Delete(entry);
    };
    // The directory goes last because remove() needs it empty. all_of() stops at the first
    // failure, which can leave a tree partly removed.
    return std::all_of(entries->begin(), entries->end(), removeEntry) && FileOp::Delete(path);
}

bool FileOp::CheckFileExists(const std::string& path)
{
    struct stat status {};
    // stat() follows links, so a link whose target is gone counts as missing.
    return stat(path.c_str(), &status) == 0;
}

bool FileOp::CheckIsDir(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileOp::CopyOverFile(const std::string& source, const std::string& destination)
{
    const FileDescriptor input(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat from {};
    if (!input.IsOpen() || fstat(input.Get(), &from) != 0)
        return false;

    // Opening the destination truncates it, which would empty the source if they are one file.
    struct stat to {};
    if (stat(destination.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return false;

    // The mode applies only if the file is created here, and the umask still takes bits away from
    // it.
    const FileDescriptor output(open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, from.st_mode));
    if (!output.IsOpen())
        return false;

    std::array<char, 8192> block{};
    for (;;) {
        const ssize_t count = TEMP_FAILURE_RETRY(read(input.Get(), block.data(), block.size()));
        if (count <= 0)
            return count == 0;
        if (!WriteAll(output, block.data(), static_cast<size_t>(count)))
            return false;
    }
}

bool FileOp::Move(const std::string& source, const std::string& destination, bool /*overwrite*/)
{
    return std::rename(source.c_str(), destination.c_str()) == 0;
}

bool FileOp::Delete(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

bool FileOp::GetFileInfo(const std::string& path, FilenamePartsType& parts)
{
    const std::string fileName = GetFileName(path);
    const size_t dot = fileName.rfind('.');
    // The last dot in the file name splits it: "a/b.tar.gz" gives name "b.tar", extension "gz" and
    // directory "a". Without a separator the directory is left empty, since GetDirectory() would
    // return the whole path.
    parts = {fileName.substr(0, dot), dot == std::string::npos ? "" : fileName.substr(dot + 1),
             fileName.size() == path.size() ? "" : GetDirectory(path)};
    return true;
}

std::string FileOp::PartsToString(const FilenamePartsType& parts)
{
    std::string path = parts.directory.empty() ? parts.name : parts.directory + kSeparator + parts.name;
    if (!parts.extension.empty())
        path += '.' + parts.extension;
    return path;
}

bool FileOp::HasFileExtension(const std::string& path)
{
    FilenamePartsType parts;
    GetFileInfo(path, parts);
    return !parts.extension.empty();
}

std::string FileOp::GetDirectory(const std::string& path)
{
    return path.substr(0, path.rfind(kSeparator));
}

std::string FileOp::GetFileName(const std::string& path)
{
    const size_t separator = path.rfind(kSeparator);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FileOp::GetAbsolutePath(const std::string& path)
{
    std::array<char, PATH_MAX> buffer{};
    // realpath() resolves links and fails if the path does not exist.
    return realpath(path.c_str(), buffer.data()) != nullptr ? buffer.data() : "";
}

std::string FileOp::GetCurrentWorkingDirectory()
{
    std::array<char, PATH_MAX> buffer{};
    return getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : "";
}

bool FileOp::SetCurrentWorkingDirectory(const std::string& path)
{
    return chdir(path.c_str()) == 0;
}

bool FileOp::GetFileInfoList(const std::string& directory, FilenamePartsList& list)
{
    return getFileInfoListRecursiveImpl(directory, list, false, 1);
}

bool FileOp::GetFileInfoListRecursive(const std::string& directory, FilenamePartsList& list, bool filesOnly)
{
    return getFileInfoListRecursiveImpl(directory, list, filesOnly, SIZE_MAX);
}

const char* HostIdentity::GetHostName()
{
    // Filled once, on the first call, so the returned pointer stays valid and a later change of
    // host name is not seen.
    static const auto kName = [] {
        std::array<char, 256> name{};
        // The last byte stays zero, because gethostname() need not terminate a name that it cuts
        // short.
        if (gethostname(name.data(), name.size() - 1) != 0)
            StringOp::strlcpy(name.data(), "INVALID", name.size());
        return name;
    }();
    return kName.data();
}

// mkstemp() requires the six X at the end of the pattern and replaces them.
TemporaryFile::TemporaryFile() : TemporaryFile("/data/local/tmp", "fileXXXXXX") {}

TemporaryFile::TemporaryFile(const std::string& directory, const std::string& pattern)
{
    setPath(directory, pattern);
}

TemporaryFile::~TemporaryFile()
{
    if (m_Filename.empty())
        return;
    rdbuf()->close();
    FileOp::Delete(m_Filename);
}

std::streampos TemporaryFile::getSize()
{
    const std::streampos position = tellg();
    const std::streampos size = seekg(0, std::ios::end).tellg();
    // Puts the read position back where the caller had it.
    seekg(position);
    return size;
}

void TemporaryFile::setPath(const std::string& directory, const std::string& pattern)
{
    std::string path = directory + kSeparator + pattern;
    // mkstemp() creates the file and writes the chosen name into `path`, which is why that is a
    // modifiable copy. The descriptor closes at once, and the stream opens the file by name.
    if (!FileDescriptor(mkstemp(path.data())).IsOpen())
        return;
    // An absolute name lets the destructor find the file after a change of working directory.
    m_Filename = FileOp::GetAbsolutePath(path);
    open(m_Filename, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
}

size_t StringOp::strlcpy(char* destination, const char* source, size_t size)
{
    const size_t length = std::strlen(source);
    // copy_n() returns the end of what it wrote, where the terminator goes. "INVALID" into 4 bytes
    // gives "INV" and returns 7; a result of at least `size` means that the text was cut.
    if (size > 0)
        *std::copy_n(source, std::min(length, size - 1), destination) = '\0';
    return length;
}

} // namespace PAL
