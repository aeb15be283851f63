/*
 * Runs WinFile against real files in a scratch directory: the bytes it reads and writes, the class
 * and text of its failures, the sharing between open instances, and the splitting into lines. The
 * fixture makes the directory before a test and deletes it afterwards; its helpers prepare and
 * inspect files through standard streams, so expected contents do not depend on WinFile itself.
 * Error cases go through expectFailure, which compares the exact exception type and the whole
 * message. Where written data is checked, the WinFile has to leave its scope first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <typeinfo>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/WinFile.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

class WinFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test name
        // keeps tests of one process apart, so no TearDown can delete the files of another test.
        dir_ = std::filesystem::temp_directory_path() /
               ("kx-winfile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Runs after the test body has returned, so WinFile objects local to the body are already
    // destroyed when the directory goes.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Only builds the name and creates nothing, so it also serves for files that must be missing.
    std::wstring path(const std::string& name) const { return fromUtf8((dir_ / name).string()); }
    std::wstring existing(const std::string& name, const std::string& content) const {
        // Binary mode keeps line ends as given. The temporary stream is destroyed at the end of
        // this statement, which flushes and closes the file before its path is handed out.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return path(name);
    }
    std::string contentOf(const std::string& name) const {
        // A file that cannot be opened yields an empty string, the same as an empty file.
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

// Runs `op`, expecting exception class E with exactly `message`.
template <class E>
void expectFailure(const std::function<void()>& op, const std::wstring& message) {
    // An exception not derived from KxException is not caught here and reaches the test framework,
    // which fails the test.
    try {
        op();
        ADD_FAILURE() << "nothing thrown, expected " << toUtf8(message);
    } catch (const KxException& e) {
        // typeid on the reference gives the dynamic type, so a class derived from E fails as well;
        // a catch of E would let it pass.
        EXPECT_EQ(typeid(e), typeid(E)) << toUtf8(e.getMessage());
        EXPECT_EQ(e.getMessage(), message);
    }
}

TEST_F(WinFileTest, ReadsWhatIsThereAndReportsItsSize) {
    WinFile file(existing("fw.hex", ":0001\r\n:02\r\n"), WinFile::kRead);
    // Both bytes of a line end count: 5 + 2 + 3 + 2 = 12.
    EXPECT_EQ(file.getSize(), 12u);
    std::uint8_t buffer[32] = {};
    // Asking for more than there is gives a short count, not an error.
    EXPECT_EQ(file.readBuffer(buffer, 32), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 12), ":0001\r\n:02\r\n");
    // The end of the file is a count of 0, not an exception.
    EXPECT_EQ(file.readBuffer(buffer, 32), 0);
}

TEST_F(WinFileTest, WriteModeAlwaysStartsAnEmptyFileAndCannotBeRead) {
    const std::wstring p = existing("out.bin", "old content");
    {
        WinFile file(p, WinFile::kWrite);
        // Opening alone has emptied the file, before anything is written.
        EXPECT_EQ(file.getSize(), 0u);
        const std::uint8_t data[] = {1, 2, 3};
        EXPECT_EQ(file.writeBuffer(data, 3), 3);
        std::uint8_t buffer[4];
        // The refused read comes after the write, so the content check below also shows that it
        // did not disturb the written bytes.
        expectFailure<CannotReadFromFileException>(
            [&] { file.readBuffer(buffer, 4); }, L"WinFile::readBuffer --  Can't read from file " +
                                                     p + L". File is opened with writeonly-flag.");
    }
    // The writer's scope has ended, so the file is read after its lifetime. Exactly three bytes
    // means nothing is left of the 11 bytes of old content.
    EXPECT_EQ(contentOf("out.bin"), std::string("\x01\x02\x03", 3));
}

TEST_F(WinFileTest, QuotesAroundThePathAreDroppedButOpenErrorsShowThePathAsPassed) {
    const std::wstring p = existing("q.txt", "x");
    WinFile quoted(L"\"" + p + L"\"", WinFile::kRead);
    EXPECT_EQ(quoted.path(), p);
    EXPECT_EQ(quoted.getSize(), 1u);

    const std::wstring missing = L"\"" + path("missing.txt") + L"\"";
    expectFailure<CannotOpenFileException>(
        [&] { WinFile f(missing, WinFile::kRead); },
        L"WinFile::WinFile -- Cannot open file " + missing + L" in read-Mode.");
    // A lone quote is a one-character path and is kept as it is.
    expectFailure<CannotOpenFileException>(
        [] { WinFile f(L"\"", WinFile::kRead); },
        L"WinFile::WinFile -- Cannot open file \" in read-Mode.");
}

TEST_F(WinFileTest, ErrorTexts) {
    const std::wstring p = existing("a.txt", "abc");
    // The parent folders do not exist, and opening for writing is expected not to create them.
    const std::wstring noFolder = path("no/such/folder/x.txt");
    std::uint8_t byte = 0;
    struct Case {
        const char* what;
        std::function<void()> op;
        // The exception class is a template argument of expectFailure and cannot be stored as a
        // value, so each case carries a lambda that names it.
        std::function<void(const std::function<void()>&)> check;
    };
    // The lambdas capture the locals above by reference and run only in the loop at the end of
    // this function, while those locals still exist.
    const Case cases[] = {
        {"open for writing fails", [&] { WinFile f(noFolder, WinFile::kWrite); },
         [&](auto op) {
             expectFailure<CannotOpenFileException>(
                 op, L"WinFile::WinFile -- Cannot open file " + noFolder + L" in write-Mode.");
         }},
        {"a folder is not a readable file",
         [&] { WinFile f(fromUtf8(dir_.string()), WinFile::kRead); },
         [&](auto op) {
             expectFailure<CannotOpenFileException>(op, L"WinFile::WinFile -- Cannot open file " +
                                                            fromUtf8(dir_.string()) +
                                                            L" in read-Mode.");
         }},
        {"write on a file opened for reading",
         [&] {
             WinFile f(p, WinFile::kRead);
             f.writeBuffer(&byte, 1);
         },
         [&](auto op) {
             expectFailure<CannotWriteToFileException>(
                 op, L"WinFile::writeBuffer --  Can't write to file " + p +
                         L". File is opened readonly.");
         }},
        {"write after erase",
         [&] {
             // Opening for writing creates the file, so erase has something to delete. Each case
             // of this kind uses its own name, e1 to e5, and cannot meet the file of another.
             WinFile f(path("e1"), WinFile::kWrite);
             f.erase();
             f.writeBuffer(&byte, 1);
         },
         [&](auto op) {
             expectFailure<FileNotFoundException>(
                 op, L"WinFile::writeBuffer --  File " + path("e1") + L" was erased.");
         }},
        {"read after erase",
         [&] {
             // The file is in write mode, yet the expected text is the one about erasing and not
             // the one about the writeonly-flag: the erased state takes precedence over the mode.
             WinFile f(path("e2"), WinFile::kWrite);
             f.erase();
             f.readBuffer(&byte, 1);
         },
         [&](auto op) {
             expectFailure<FileNotFoundException>(
                 op, L"WinFile::readBuffer --  File " + path("e2") + L" was erased.");
         }},
        {"size after erase",
         [&] {
             WinFile f(path("e3"), WinFile::kWrite);
             f.erase();
             f.getSize();
         },
         [&](auto op) {
             expectFailure<FileNotFoundException>(
                 op, L"WinFile::getSize --  File " + path("e3") + L" was erased.");
         }},
        {"erase twice",
         [&] {
             WinFile f(path("e4"), WinFile::kWrite);
             f.erase();
             // The first erase succeeded, so the object knows the file is gone and reports
             // FileNotFoundException instead of a failed deletion.
             f.erase();
         },
         [&](auto op) {
             expectFailure<FileNotFoundException>(
                 op, L"WinFile::erase --  File " + path("e4") + L" was erased.");
         }},
        {"delete fails when the file is already gone",
         [&] {
             WinFile f(path("e5"), WinFile::kWrite);
             // Removed without the object knowing, so its erase is really attempted and fails with
             // CannotDeleteFileException, unlike a second erase.
             std::filesystem::remove(dir_ / "e5");
             f.erase();
         },
         [&](auto op) {
             expectFailure<CannotDeleteFileException>(
                 op, L"WinFile::erase --  Can't delete file " + path("e5") + L".");
         }},
        {"read on a mode that opened nothing",
         [&] {
             // With mode 7 the constructor does not throw; the failure appears at the first
             // operation, with the general text instead of one about a flag.
             WinFile f(p, 7);
             f.readBuffer(&byte, 1);
         },
         [&](auto op) {
             expectFailure<CannotReadFromFileException>(
                 op, L"WinFile::readBuffer --  Can't read from file " + p +
                         L". Error occured while reading.");
         }},
        {"write on a mode that opened nothing",
         [&] {
             WinFile f(p, 7);
             f.writeBuffer(&byte, 1);
         },
         [&](auto op) {
             expectFailure<CannotWriteToFileException>(
                 op, L"WinFile::writeBuffer --  Can't write to file " + p +
                         L". Error occured while writing.");
         }},
        {"size on a mode that opened nothing",
         [&] {
             // The file exists and holds three bytes, so the missing size is due to the mode
             // alone.
             WinFile f(p, 7);
             f.getSize();
         },
         [&](auto op) {
             expectFailure<CannotReadFileSizeException>(
                 op, L"WinFile::getSize --  Can't detect size of file " + p + L".");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(c.op);
    }
}

TEST_F(WinFileTest, EraseRemovesTheFile) {
    const std::wstring p = path("partial.bin");
    WinFile file(p, WinFile::kWrite);
    const std::uint8_t data[] = {9};
    file.writeBuffer(data, 1);
    // Erasing works while the object is still open and has written data.
    file.erase();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "partial.bin"));
}

TEST_F(WinFileTest, AWriterExcludesEveryoneAndReadersShare) {
    const std::wstring p = existing("shared.txt", "data");
    {
        WinFile reader1(p, WinFile::kRead);
        WinFile reader2(p, WinFile::kRead);  // readers share
        // Both readers are still open here; the exclusion also holds between objects of one
        // process.
        EXPECT_THROW(WinFile(p, WinFile::kWrite), CannotOpenFileException);
        EXPECT_EQ(reader1.getSize(), 4u);  // the refused writer truncated nothing
    }
    // The readers ended with the block above, otherwise this open would be refused too.
    WinFile writer(p, WinFile::kWrite);
    EXPECT_THROW(WinFile(p, WinFile::kRead), CannotOpenFileException);
    EXPECT_THROW(WinFile(p, WinFile::kWrite), CannotOpenFileException);
}

TEST_F(WinFileTest, GetLineSplitsAtLineEnds) {
    // Mixes both kinds of line end and leaves the last line without one. The carriage return is
    // dropped together with the line feed.
    WinFile file(existing("lines.txt", "one\r\ntwo\nthree"), WinFile::kRead);
    std::string line;
    ASSERT_TRUE(file.getLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(file.getLine(line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(file.getLine(line));
    EXPECT_EQ(line, "three");
    // An unterminated last line still counted as a line; only the call after it returns false.
    EXPECT_FALSE(file.getLine(line));
}

}  // namespace
}  // namespace ZoDor
