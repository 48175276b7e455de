/*
 * Checks path splitting, bounded string copying and the file and directory operations against the
 * real file system. The first tests work on strings alone. The others use the Files fixture, which
 * creates a temporary directory, makes it the current one and removes it afterwards, so their
 * relative paths stay inside it. Results are confirmed through separate calls, such as reading a
 * file back or checking that it exists.
 */
#include "core/PAL.h"

#include <gmock/gmock.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace PAL {
namespace {

using testing::UnorderedElementsAre;

TEST(Paths, AreTakenApartAndPutTogether)
{
    // The extension starts at the last dot after the last slash: the dot in "a.b/" belongs to the
    // directory, and ".hidden" is all extension with an empty name.
    const struct {
        const char *path, *directory, *name, *extension;
    } kCases[] = {
        {"dir/sub/file.tar.gz", "dir/sub", "file.tar", "gz"},
        {"README", "", "README", ""},
        {"a.b/", "a.b", "", ""},
        {"dir/.hidden", "dir", "", "hidden"},
    };
    for (const auto& c : kCases) {
        // Old contents reveal a part that the call leaves unset instead of clearing.
        FileOp::FilenamePartsType parts{"stale", "stale", "stale"};
        FileOp::GetFileInfo(c.path, parts);
        EXPECT_THAT(parts, testing::FieldsAre(c.name, c.extension, c.directory));
        EXPECT_EQ(FileOp::PartsToString(parts), c.path);
    }
    EXPECT_EQ(Path::Combine("", "b"), "b");
    EXPECT_EQ(Path::Combine("a/", "b"), "a/b");
    // A slash is added unless the first part is empty or ends in one; a slash that begins the
    // second part is kept.
    EXPECT_EQ(Path::Combine("a", "/b"), "a//b");
}

TEST(StringOp, CutsAndTerminates)
{
    char text[] = "....";
    // The result is the full source length, so a value not below the buffer size means that the
    // text was cut. Size 0 writes nothing; size 4 leaves room for three characters and the
    // terminator.
    EXPECT_EQ(StringOp::strlcpy(text, "0123456789", 0), 10u);
    EXPECT_STREQ(text, "....");
    EXPECT_EQ(StringOp::strlcpy(text, "0123456789", 4), 10u);
    EXPECT_STREQ(text, "012");
}

// Each test runs inside a directory of its own.
class Files : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into m_Root itself, so it has to come before the change of
        // directory.
        ASSERT_NE(mkdtemp(m_Root.data()), nullptr);
        ASSERT_TRUE(FileOp::SetCurrentWorkingDirectory(m_Root));
    }

    void TearDown() override
    {
        // Going back first keeps the process from sitting in a directory that no longer exists.
        FileOp::SetCurrentWorkingDirectory(m_Previous);
        std::filesystem::remove_all(m_Root);
    }

    static void Write(const char* path, const std::string& text = "") { std::ofstream(path) << text; }

    static std::string Read(const char* path)
    {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Moves each entry of the list out as a path.
    static std::vector<std::string> TakePaths(FileOp::FilenamePartsList& list)
    {
        std::vector<std::string> paths;
        // The exchange leaves the list empty, ready for the next listing call.
        for (const auto& parts : std::exchange(list, {}))
            paths.push_back(FileOp::PartsToString(parts));
        return paths;
    }

private:
    // Initialized when the fixture is constructed, which is before SetUp changes the directory.
    std::string m_Previous = FileOp::GetCurrentWorkingDirectory();
    std::string m_Root = testing::TempDir() + "palXXXXXX";
};

TEST_F(Files, OnlyADirectoryCountsAsOne)
{
    EXPECT_TRUE(Directory::MakePath("a/b/c/"));
    EXPECT_TRUE(FileOp::CheckIsDir("a/b/c"));
    // An existing directory counts as success. Create makes one level, so "x/y" fails without "x",
    // while MakePath builds the missing parents.
    EXPECT_TRUE(Directory::Create("a"));
    EXPECT_FALSE(Directory::Create("x/y"));
    EXPECT_FALSE(Directory::MakePath(""));

    // The mode of a socket shares a bit with that of a directory.
    ASSERT_EQ(mknod("socket", S_IFSOCK | 0600, 0), 0);
    EXPECT_FALSE(FileOp::CheckIsDir("socket"));
    EXPECT_FALSE(Directory::MakePath("socket"));
    EXPECT_FALSE(Directory::Create("socket"));
    // Has to follow the failed call closely, before another one changes errno.
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(Files, MakesADirectoryDirectlyUnderTheRoot)
{
    // Exit codes: 0 for success, 1 for a failed MakePath, 2 if the root could not be changed.
    // Without the privilege, chroot is tried again in a new user namespace, where the process
    // holds it.
    const auto inPrivateRoot = [] {
        if (chroot(".") != 0 && (unshare(CLONE_NEWUSER) != 0 || chroot(".") != 0))
            _exit(2);
        _exit(Directory::MakePath("/top/sub") ? 0 : 1);
    };
    // A changed root affects the whole process, so a child does it. Its "/top/sub" is "top/sub" to
    // the parent, which can check it.
    const pid_t child = fork();
    if (child == 0)
        inPrivateRoot();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "needs the right to change the root directory";
    EXPECT_TRUE(FileOp::CheckIsDir("top/sub"));
}

TEST_F(Files, ListsAndRemovesATreeWithoutFollowingLinks)
{
    Directory::MakePath("tree/sub");
    Directory::MakePath("outside");
    Write("tree/a.txt");
    Write("tree/sub/b");
    Write("outside/kept");
    // The target is resolved from the directory of the link, hence the "../".
    ASSERT_EQ(symlink("../outside", "tree/link"), 0);

    FileOp::FilenamePartsList list;
    EXPECT_TRUE(FileOp::GetFileInfoList("tree", list));
    // A directory has a path with an empty name, which is why it ends in a slash; so does the link
    // that points to one.
    EXPECT_THAT(TakePaths(list), UnorderedElementsAre("tree/a.txt", "tree/sub/", "tree/link/"));
    EXPECT_TRUE(FileOp::GetFileInfoListRecursive("tree", list, true));
    // The recursive listing yields files, and "outside/kept" is absent because the link is not
    // entered.
    EXPECT_THAT(TakePaths(list), UnorderedElementsAre("tree/a.txt", "tree/sub/b"));
    EXPECT_FALSE(FileOp::GetFileInfoList("absent", list));

    // Nothing to remove counts as success, but a plain file is refused.
    EXPECT_TRUE(Directory::Remove("absent"));
    EXPECT_FALSE(Directory::Remove("outside/kept"));
    EXPECT_TRUE(Directory::Remove("tree"));
    EXPECT_FALSE(FileOp::CheckFileExists("tree"));
    EXPECT_TRUE(FileOp::CheckFileExists("outside/kept"));
}

TEST_F(Files, AFailedCopyOrMoveLosesNothing)
{
    const std::string text = std::string(20000, 'x') + "end";
    Write("source", text);
    // Twice as long as the source, so leftovers would show if the copy did not shorten its target.
    Write("copy", text + text);
    // Both names share one file; opening the alias for writing would empty the source before it
    // was read.
    ASSERT_EQ(link("source", "alias"), 0);

    EXPECT_FALSE(FileOp::CopyOverFile("source", "alias"));
    EXPECT_TRUE(FileOp::CopyOverFile("source", "copy"));
    // The target must survive a move whose source is missing; the next two lines prove it by its
    // contents.
    EXPECT_FALSE(FileOp::Move("absent", "copy", true));
    EXPECT_TRUE(FileOp::Move("copy", "moved", true));
    EXPECT_EQ(Read("moved"), text);
}

TEST_F(Files, ATemporaryFileGoesWithItsStream)
{
    std::string name;
    {
        TemporaryFile file(".", "tXXXXXX");
        name = file.getFilename();
        file << "12345";
        // The size counts characters just written, without a flush by the caller.
        EXPECT_EQ(file.getSize(), 5);
        EXPECT_TRUE(Path::IsAbsolute(name));
        EXPECT_TRUE(FileOp::CheckFileExists(name));
    }
    EXPECT_FALSE(FileOp::CheckFileExists(name));
    // If the file cannot be created, the name is empty.
    EXPECT_EQ(TemporaryFile("absent", "tXXXXXX").getFilename(), "");
}

} // namespace
} // namespace PAL
