/*
 * Exercises the file that keeps compiled kernels between runs: its byte format, which of two
 * records wins, and what damage or a full disk leads to. Files are built by hand from kVersion,
 * Record and kEnd, written with FileWith and read back through FileKernelRepository. The last two
 * tests go one level up, to MoraStorage, which finds the same file inside a directory and reports
 * trouble by its return value or the log.
 */
#include "DnnRuntime/platform/FileKernelRepository.h"

#include "DnnRuntime/platform/MoraStorage.h"
#include "support/LogCapture.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace DnnRuntime {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

constexpr auto kStorageError = DlSystem::ErrorCode::StorageError;
// The first byte is the length of the six that follow. The s suffix matters, because without it
// the string would end at the first zero byte.
const std::string kVersion = "\x06\x08\x01\x10\x00\x18\x00"s;
// A record length of zero ends the list.
const std::string kEnd = "\x00"s;

// One record in protobuf wire format, led by its length: three bytes each for key and data and two
// for the date make 8. The date has to stay below 128 to fit its single byte.
std::string Record(char key, char data, char date)
{
    return {8, 0x0A, 1, key, 0x12, 1, data, 0x18, date};
}

// The repository takes ownership of the array, so the bytes are copied into a fresh one.
void Store(IKernelRepository& repository, const std::string& key, const Bytes& bytes)
{
    auto data = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    repository.Store(key, std::move(data), bytes.size());
}

class KernelRepositoryTest : public testing::Test {
protected:
    // mkdtemp replaces the X characters inside m_Folder itself, so m_Path can only be put together
    // afterwards.
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(m_Folder.data()), nullptr);
        m_Path = m_Folder + "/GpuKernelRepo.pb";
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // The temporary stream closes at the end of its statement, so the content is in the file
    // before the path is returned. Earlier content is truncated.
    const std::string& FileWith(const std::string& content)
    {
        std::ofstream(m_Path, std::ios::binary) << content;
        return m_Path;
    }

    std::string m_Folder = testing::TempDir() + "repositoryXXXXXX";
    std::string m_Path;
    FileKernelRepository m_Repository;
};

TEST_F(KernelRepositoryTest, SyncWritesTheFileFormatOverWhatWasThere)
{
    const std::string content = kVersion + Record('k', 9, 1) + kEnd;
    m_Repository.Load(FileWith(content));
    // The 17 bytes of content become question marks with four more behind them. Sync has to
    // rewrite the 17 from the start and leave the tail, which a later Load ignores because it
    // stops at the end marker.
    FileWith(std::string(content.size(), '?') + "tail");
    m_Repository.Sync();

    std::ifstream file(m_Path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), content + "tail");
    EXPECT_NO_THROW(FileKernelRepository().Load(m_Path));
}

TEST_F(KernelRepositoryTest, TheNewerRecordWins)
{
    // Stored before the load, "d" must still beat the file's record dated 9. For "c" the dates are
    // equal, and the record read first stays.
    Store(m_Repository, "d", {1});
    m_Repository.Load(FileWith(kVersion + Record('a', 1, 5) + Record('a', 2, 7) + Record('b', 1, 7) +
                               Record('b', 2, 5) + Record('c', 1, 7) + Record('c', 2, 7) + Record('d', 2, 9) + kEnd));
    for (const auto& [key, data] : {std::pair{"a", Bytes{2}}, {"b", {1}}, {"c", {1}}, {"d", {1}}, {"absent", {}}})
        EXPECT_EQ(m_Repository.Fetch(key), data) << key;
}

TEST_F(KernelRepositoryTest, AMalformedFileIsAnError)
{
    const std::string good = kVersion + Record('k', 9, 1);
    // The cases go wrong one stage after another: no version, an empty one, a number whose last
    // byte promises another, no end marker, then bad records. The last two announce lengths far
    // beyond the file's end, which must be reported like other damage.
    const std::pair<std::string, const char*> cases[] = {
        {"", "Could not read version information"},
        {kEnd, "Could not read version information"},
        {"\x02\x08\x80"s, "Could not parse version information"},
        {good, "Could not read kernel record"},
        {good + "\x03\x0A\x01j" + kEnd, "Could not parse kernel record"},                          // no data
        {good + "\xFF\xFF\xFF\xFF\x0F", "Could not parse kernel record"},                          // 4 GB long
        {good + "\xF0\xFF\xFF\xFF\x07\x12\xE0\xFF\xFF\xFF\x07x", "Could not parse kernel record"}, // 2 GB of data
    };
    for (const auto& [content, text] : cases) {
        const std::string& path = FileWith(content);
        EXPECT_RAISES(m_Repository.Load(path), kStorageError, text + " from kernel repo "s + path);
    }
    EXPECT_EQ(m_Repository.Fetch("k"), Bytes{9}); // what came before the fault is kept
}

TEST_F(KernelRepositoryTest, EveryCutIsAnErrorAndNoDamageCrashes)
{
    const std::string content = kVersion + Record('a', 1, 1) + Record('b', 2, 1) + kEnd;
    // Even the longest cut, which lacks only the end marker, has to raise.
    for (size_t i = 0; i < content.size(); ++i) {
        EXPECT_RAISES(m_Repository.Load(FileWith(content.substr(0, i))), kStorageError) << i;
        // The loop also visits the literal's terminating zero, so six values are tried at each
        // position.
        for (const char byte : "\x01\x0C\x7F\x80\xFF") {
            std::string damaged = content;
            damaged[i] = byte;
            // Some damage still loads, for instance a changed data byte, so success is accepted.
            // An exception of another type would escape and fail the test.
            try {
                m_Repository.Load(FileWith(damaged));
            } catch (const DlSystem::RuntimeException& error) {
                EXPECT_EQ(error.GetErrorCode(), kStorageError);
            }
        }
    }
}

TEST_F(KernelRepositoryTest, AFullDiskIsAnErrorThatTheStorageOnlyLogs)
{
    // Reading /dev/full gives zeros and writing to it fails as on a full disk. The repository
    // keeps the path although the load failed, which is why Sync gets as far as writing.
    std::filesystem::create_symlink("/dev/full", m_Path);
    EXPECT_RAISES(m_Repository.Load(m_Path), kStorageError); // it reads as zeros
    EXPECT_RAISES(m_Repository.Sync(), kStorageError, "Could not finish writing");

    MoraStorage storage;
    EXPECT_FALSE(storage.Load(m_Folder));
    test::LogCapture log;
    storage.Sync();
    EXPECT_THAT(log.Take(), testing::HasSubstr("Error during Sync: Could not finish writing"));
}

TEST_F(KernelRepositoryTest, TheStorageKeepsProgramsInItsFirstDirectory)
{
    const std::string directory = m_Folder + "/made/on/demand";
    Bytes program(100'000);
    // The period of 251 does not divide a power of two, so a block put in the wrong place would
    // change the bytes.
    std::generate(program.begin(), program.end(), [next = 0]() mutable { return next++ % 251; });

    // The storage is shared by the whole process, so the test begins with a new one.
    MoraStorage::Destroy();
    MoraStorage* storage = MoraStorage::Get();
    Store(*storage->GetGpuKernelRepository(), "k", program);
    storage->Sync(); // nowhere to write yet
    // A directory cannot be created beneath an ordinary file. The failure must not use up the one
    // directory that the storage accepts, as the next load shows.
    EXPECT_FALSE(storage->Load(FileWith("") + "/below-a-file"));
    EXPECT_TRUE(storage->Load(directory));
    EXPECT_FALSE(storage->Load(m_Folder + "/second"));
    storage->Sync();

    // Dropping the instance imitates a new run. The old pointer is dead from here on, and the
    // empty Fetch proves that the program later comes from disk.
    MoraStorage::Destroy();
    storage = MoraStorage::Get();
    EXPECT_EQ(storage->GetGpuKernelRepository()->Fetch("k"), Bytes{});
    EXPECT_TRUE(storage->Load(directory));
    EXPECT_EQ(storage->GetGpuKernelRepository()->Fetch("k"), program);
    storage->Purge();
    EXPECT_EQ(storage->GetGpuKernelRepository()->Fetch("k"), Bytes{});
}

} // namespace
} // namespace DnnRuntime
