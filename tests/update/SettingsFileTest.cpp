// The remembered folder in the desktop front end's settings file: read and written by the
// tool as the desktop front end's toolkit reads and writes it, held against the desktop
// front end itself (kx-qt-settings-probe) where it is built.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/IniFolderMemory.h"
#include "app/IniSettingsFile.h"
#include "devicelib/platform/Text.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ToolProcess.h"

namespace {

using Folder = std::optional<std::wstring>;

// Checks how the tool reads and writes lastUpdaterPath in an INI settings file, and that both
// agree with the desktop front end. A table of file contents drives the reading tests and a list
// of folders drives the writing tests, both through IniFolderMemory or the IniSettingsFile parser.
// The fixture gives a test its own configuration and home folders. Where KX_QT_SETTINGS_PROBE is
// defined, further tests run that program on the same file and compare what the two sides read and
// the bytes they write.
struct ReadCase {
    // Becomes a std::string up to the first zero byte, so a row cannot hold a file with a zero
    // byte in it.
    const char* content;
    // nullopt means that no folder is read, while L"" is a folder that was read and is empty, as
    // from "lastUpdaterPath=" with nothing after it.
    Folder folder;
};

// What the toolkit reads from these files (found with the toolkit itself; the comparison
// test below keeps them true).
const ReadCase kReadCases[] = {
    {"[General]\nlastUpdaterPath=/home/u/fw\n", L"/home/u/fw"},
    {"lastUpdaterPath=/before/any/section\n", L"/before/any/section"},
    {"[general]\nlastUpdaterPath=/any/case\n", L"/any/case"},
    {"[General]\r\nlastUpdaterPath=/crlf\r\n", L"/crlf"},
    {"\xEF\xBB\xBF[General]\nlastUpdaterPath=/bom\n", std::nullopt},  // no section there
    {"[General]\nlastUpdaterPath = /a/b  \n", L"/a/b"},
    {"[General]\nlastUpdaterPath=\t/tab\n", L"/tab"},
    {"[General]\n  lastUpdaterPath=/indent\n", L"/indent"},
    {"[General]\nlastUpdaterPath=/a/b ; a comment\n", L"/a/b"},
    {"; comment\n[General]\nlastUpdaterPath=/c\n", L"/c"},
    {"[General]\nlastUpdaterPath=\"/a\" \"b\"\n", L"/ab"},
    {"[General]\nlastUpdaterPath=  \"  q  \"  \n", L"  q  "},
    {"[General]\nlastUpdaterPath=\"a;b\"\n", L"a;b"},
    {"[General]\nlastUpdaterPath=a;b\n", L"a"},
    {"[General]\nlastUpdaterPath=a=b\n", L"a=b"},
    {"[General]\nlastUpdaterPath=a#b\n", L"a#b"},
    {"[General]\nlastUpdaterPath=/a\\,b\n", L"/ab"},
    {"[General]\nlastUpdaterPath=/a,b\n", std::nullopt},  // a list
    {"[General]\nlastUpdaterPath=\\x41\\x42\n", L"AB"},
    {"[General]\nlastUpdaterPath=\\x41g\n", L"Ag"},
    {"[General]\nlastUpdaterPath=\\0101x\n", L"Ax"},
    {"[General]\nlastUpdaterPath=a\\qb\n", L"ab"},
    {"[General]\nlastUpdaterPath=back\\\\slash\n", L"back\\slash"},
    {"[General]\nlastUpdaterPath=quo\\\"te\n", L"quo\"te"},
    {"[General]\nlastUpdaterPath=tab\\there\n", L"tab\there"},
    {"[General]\nlastUpdaterPath=/a\\\nb\n", L"/ab"},
    {"[General]\nlastUpdaterPath=\"multi\nline\"\n", L"multi\nline"},
    {"[General]\nlastUpdaterPath=\\\n", L""},
    {"[General]\nlastUpdaterPath=\n", L""},
    {"[General]\nlastUpdaterPath=\xC3\xA4 \xE2\x82\xAC\n", L"\u00e4 \u20ac"},
    {"[General]\nlastUpdaterPath=@@x\n", L"@x"},
    {"[General]\nlastUpdaterPath=@foo\n", L"@foo"},
    {"[General]\nlastUpdaterPath=@String(abc)\n", L"abc"},
    {"[General]\nlastUpdaterPath=@ByteArray(abc)\n", std::nullopt},
    {"[General]\nlastUpdaterPath=@Invalid()\n", std::nullopt},
    {"[General]\nlastUpdaterPath=/first\nlastUpdaterPath=/second\n", L"/second"},
    {"[General]\nlastUpdaterPath=/g\n[Other]\nx=1\n[General]\nlastUpdaterPath=/g2\n", L"/g2"},
    {"[Other]\nx=1\n[General]\nlastUpdaterPath=/after\n", L"/after"},
    {"[General]\nlast%55pdaterPath=/escaped/key\n", L"/escaped/key"},
    {"[General]\nlastupdaterpath=/x\n", std::nullopt},  // keys keep their case
    {"[Other]\nlastUpdaterPath=/other\n", std::nullopt},
    {"[%General]\nlastUpdaterPath=/group/named/General\n", std::nullopt},
    {"[General]\nx\\lastUpdaterPath=/in/a/group\n", std::nullopt},
    // A format error anywhere: the toolkit reads nothing from the file.
    {"# not a comment\n[General]\nlastUpdaterPath=/c\n", std::nullopt},
    {"[General]\nlastUpdaterPath\n", std::nullopt},
    {"garbage\n[General]\nlastUpdaterPath=/g\n", std::nullopt},
    {"[General\nlastUpdaterPath=/g\n", std::nullopt},
    {"", std::nullopt},
};

// Folders as the tool writes them and the toolkit must read them back.
const std::wstring kWrittenFolders[] = {
    L"/home/u/fw",
    L"/home/u/my fw",
    L"/a,b",
    L"/a;b",
    L"/a=b",
    L" lead",
    L"trail ",
    L"@x",
    L"@@y",
    L"\u00e4 \u00f6 \u00fc \u20ac",
    L"back\\slash",
    L"quo\"te",
    L"tab\there",
    L"nl\nx",
    L"#hash",
    L"[sec]",
    L"",
    L"\x01x",
    L"\x01"
    L"a",
    L"a\\\\",
    L"0x1F",
    L"\U0001F600",
    L"a\x7f"
    L"b",
};

// Turns a folder into plain digits for the probe's command line, so that spaces, quotes, line ends
// and bytes beyond ASCII need no quoting: "/a" becomes "2f61".
std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // char may be signed: the byte C3 would then be -61, and -61 / 16 would index kDigits at
        // -3. As an unsigned value it is 195, which gives 12 and 3, so "c3".
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte / 16];
        hex += kDigits[byte % 16];
    }
    return hex;
}

// The reverse of hexOf: "2f61" gives "/a" and an empty text gives an empty one. A last digit
// without a partner is dropped, and a pair such as "zz" makes std::stoi throw.
std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Binary mode keeps line ends as they are, which the comparisons by byte need. A file that cannot
// be opened gives an empty text, the same as an empty file.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest makes a new fixture for each test, so no settings file is carried over from one test
// to the next.
class SettingsFile : public ::testing::Test {
protected:
    // The same place below config_ that the probe derives from XDG_CONFIG_HOME, so both sides work
    // on one file.
    std::string settingsPath() const { return config_.narrowPath() + "/Kestrix/Updater.conf"; }
    // May be called again and again: an existing folder is no error, and opening the file drops
    // its old content. The stream is a temporary that closes at the end of the statement, so the
    // content is written out before anything reads it.
    void writeSettings(const std::string& content) const {
        std::filesystem::create_directories(config_.narrowPath() + "/Kestrix");
        std::ofstream(settingsPath(), std::ios::binary) << content;
    }
    // Makes a new object for each call, so a test can write through one and read back through
    // another, with the file between them.
    IniFolderMemory memory() const { return IniFolderMemory(settingsPath()); }

#ifdef KX_QT_SETTINGS_PROBE
    // The desktop front end's own reading and writing, in a process of its own.
    kxtest::ToolProcess::Result probe(std::vector<std::string> arguments) const {
        // Both variables point into the test's own folders, which keeps the probe away from the
        // settings of the user who runs the tests.
        kxtest::ToolProcess::Options o;
        o.arguments = std::move(arguments);
        o.environment = {{"XDG_CONFIG_HOME", config_.narrowPath()}, {"HOME", home_.narrowPath()}};
        return kxtest::runToolProcess(KX_QT_SETTINGS_PROBE, o);
    }
    // The probe answers "none" or "value " followed by the folder's bytes in hex. The checks are
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    Folder desktopReads() const {
        const kxtest::ToolProcess::Result run = probe({"read"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (run.out.rfind("value ", 0) != 0) {
            EXPECT_EQ(run.out, "none\n");
            return std::nullopt;
        }
        // Cuts off the 6 characters of "value " and the line end: "value 2f61\n" has 11
        // characters, so 4 are taken from position 6. An empty folder, "value \n", leaves 0
        // characters and comes back as L"", not as nullopt.
        return ZoDor::fromUtf8(bytesOf(run.out.substr(6, run.out.size() - 7)));
    }
    // Takes the reverse way of desktopReads: wide text to UTF-8, then to hex for the argument.
    void desktopWrites(const std::wstring& folder) const {
        const kxtest::ToolProcess::Result run = probe({"write", hexOf(ZoDor::toUtf8(folder))});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
#endif

    kxtest::TempFolder config_;
    kxtest::TempFolder home_;
};

// Parses the text straight from memory, so a failure here lies in the parser and not in finding or
// opening the file.
TEST_F(SettingsFile, ReadsWhatTheToolkitReads) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(IniSettingsFile(c.content).rootString("lastUpdaterPath"), c.folder);
    }
}

// The entry for the folder is well formed, yet the later line without an equals sign makes the
// whole file unreadable. The write must then change no byte, and the reason is kept for
// writeProblem.
TEST_F(SettingsFile, AFileWithAFormatErrorIsNotReadableAndIsLeftAsItIs) {
    const std::string broken = "[General]\nlastUpdaterPath=/old\nno equals sign\n";
    writeSettings(broken);
    IniFolderMemory tool = memory();
    EXPECT_EQ(tool.readLastUpdaterPath(), std::nullopt);
    tool.writeLastUpdaterPath(L"/new");
    EXPECT_EQ(readWhole(settingsPath()), broken);
    EXPECT_NE(tool.writeProblem().find("left as it is"), std::string::npos) << tool.writeProblem();
}

// Compares whole files, so a changed comment, blank line or line end fails as much as a wrong
// folder does.
TEST_F(SettingsFile, WritingKeepsEveryOtherSettingByteForByte) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Without a [General] section, one is put in front with a blank line after it. With two
    // entries for the folder the last one takes the new value, here in place of a quoted value
    // over two lines, and the earlier one goes. A key of the same name under [Window] is another
    // setting and stays.
    const Case cases[] = {
        {"", "[General]\nlastUpdaterPath=/new\n"},
        {"[General]\nlastUpdaterPath=/old ; kept comment\nzoom=2\n\n[Window]\nx=1\n",
         "[General]\nlastUpdaterPath=/new ; kept comment\nzoom=2\n\n[Window]\nx=1\n"},
        {"[Window]\nx=1\n", "[General]\nlastUpdaterPath=/new\n\n[Window]\nx=1\n"},
        {"zoom=2", "[General]\nlastUpdaterPath=/new\n\nzoom=2"},
        {"[General]\nlastUpdaterPath=/a\nzoom=2\nlastUpdaterPath=\"/b\nstill b\"\n",
         "[General]\nzoom=2\nlastUpdaterPath=/new\n"},
        {"[Window]\nlastUpdaterPath=/not/root\n",
         "[General]\nlastUpdaterPath=/new\n\n[Window]\nlastUpdaterPath=/not/root\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeSettings(c.before);
        IniFolderMemory tool = memory();
        tool.writeLastUpdaterPath(L"/new");
        // An empty text means that the write succeeded.
        EXPECT_EQ(tool.writeProblem(), "");
        EXPECT_EQ(readWhole(settingsPath()), c.after);
        EXPECT_EQ(tool.readLastUpdaterPath(), L"/new");
    }
}

TEST_F(SettingsFile, WritingReplacesTheFileAndKeepsItsPermissionsAndItsLink) {
    writeSettings("zoom=2\n");
    // Narrower than the rights a new file usually gets, so a replacement made with default rights
    // would show.
    ASSERT_EQ(::chmod(settingsPath().c_str(), 0600), 0);
    memory().writeLastUpdaterPath(L"/fw");
    // The word struct is needed, as stat is also the name of the function called below.
    struct stat after {};
    ASSERT_EQ(::stat(settingsPath().c_str(), &after), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode holds too.
    EXPECT_EQ(after.st_mode & 0777, 0600U);
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(config_.narrowPath() + "/Kestrix")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Updater.conf"}) << "no temporary file is left";

    // A settings file that links elsewhere stays a link; the file it names changes.
    const std::string real = home_.narrowPath() + "/dotfiles-updater.conf";
    // A rename works within one file system, so both temporary folders have to be on the same one.
    std::filesystem::rename(settingsPath(), real);
    std::filesystem::create_symlink(real, settingsPath());
    memory().writeLastUpdaterPath(L"/linked");
    // is_symlink looks at the link itself. Reading through the real path afterwards shows that the
    // new folder went into the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
    EXPECT_EQ(IniFolderMemory(real).readLastUpdaterPath(), L"/linked");
}

// Two cases of nothing to read: a path whose folder does not exist yet, which the write creates,
// and an empty path, where the write has no place to go and must report a problem.
TEST_F(SettingsFile, AMissingFolderIsMadeAndNoSettingsPlaceRemembersNothing) {
    IniFolderMemory tool = memory();
    EXPECT_EQ(tool.readLastUpdaterPath(), std::nullopt);
    tool.writeLastUpdaterPath(L"/fw");
    EXPECT_EQ(tool.readLastUpdaterPath(), L"/fw");

    // Braces, because with round brackets this line would declare a function.
    IniFolderMemory nowhere{std::string()};
    nowhere.writeLastUpdaterPath(L"/fw");
    EXPECT_EQ(nowhere.readLastUpdaterPath(), std::nullopt);
    EXPECT_NE(nowhere.writeProblem(), "");
}

// The write gets 300 characters and the read gives the first 260; the test does not tell which of
// the two steps cuts.
TEST_F(SettingsFile, ALongRememberedFolderIsCutTo260Characters) {
    memory().writeLastUpdaterPath(std::wstring(300, L'a'));
    EXPECT_EQ(memory().readLastUpdaterPath(), std::wstring(260, L'a'));
}

#ifdef KX_QT_SETTINGS_PROBE

// Compares the two readers with each other, not with the table. ReadsWhatTheToolkitReads ties the
// tool to the table, and together they tie the desktop front end to it.
TEST_F(SettingsFile, TheDesktopFrontEndReadsEveryFileAsTheToolDoes) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.content);
        writeSettings(c.content);
        EXPECT_EQ(desktopReads(), memory().readLastUpdaterPath());
    }
}

// Goes both ways for each folder: the desktop writes and the tool reads, then the tool writes and
// the desktop reads.
TEST_F(SettingsFile, EachReadsWhatTheOtherWrote) {
    for (const std::wstring& folder : kWrittenFolders) {
        SCOPED_TRACE(ZoDor::toUtf8(folder));
        // Both writers must start without a file. If the old one stayed, the second writer would
        // edit the first one's output, and equal bytes would prove little. Removing a file that
        // does not exist is no error.
        std::filesystem::remove(settingsPath());
        desktopWrites(folder);
        const std::string desktopFile = readWhole(settingsPath());
        EXPECT_EQ(memory().readLastUpdaterPath(), folder);

        std::filesystem::remove(settingsPath());
        memory().writeLastUpdaterPath(folder);
        EXPECT_EQ(readWhole(settingsPath()), desktopFile) << "the same bytes as the toolkit's";
        EXPECT_EQ(desktopReads(), folder);
    }
}

// The file passes through both writers in turn, so a setting that either one dropped would be
// missing at the end.
TEST_F(SettingsFile, TheDesktopFrontEndKeepsWhatTheToolLeftAroundTheFolder) {
    writeSettings("[General]\nlastUpdaterPath=/old\nzoom=2\n\n[Window]\nx=1\n");
    memory().writeLastUpdaterPath(L"/from the tool");
    EXPECT_EQ(desktopReads(), L"/from the tool");
    desktopWrites(L"/from the desktop");
    EXPECT_EQ(memory().readLastUpdaterPath(), L"/from the desktop");
    const std::string file = readWhole(settingsPath());
    // Searched for instead of compared as a whole, so the desktop front end may lay out the rest
    // of the file in its own way.
    EXPECT_NE(file.find("zoom=2"), std::string::npos) << file;
    EXPECT_NE(file.find("[Window]\nx=1"), std::string::npos) << file;
}

// Runs once with XDG_CONFIG_HOME unset, where the path falls back to .config below HOME, and once
// with it set, where HOME must not matter.
TEST_F(SettingsFile, BothFindTheFileWhereTheEnvironmentPutsIt) {
    const std::string base = home_.narrowPath();
    for (const std::optional<std::string>& configHome :
         {std::optional<std::string>(), std::optional<std::string>(base + "/xdg")}) {
        // Both variables have to be set before settingsPath is called and stay set while the probe
        // runs, because the probe is given no environment of its own here.
        const kxtest::ScopedEnvironmentVariable home("HOME", base + "/home");
        const kxtest::ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", configHome);
        const std::string path = IniFolderMemory::settingsPath();
        EXPECT_EQ(path, configHome ? base + "/xdg/Kestrix/Updater.conf"
                                   : base + "/home/.config/Kestrix/Updater.conf");
        kxtest::ToolProcess::Options o;
        // The folder is plain ASCII, so its bytes are already UTF-8 and can go to hexOf directly.
        o.arguments = {"write", hexOf("/where")};
        ASSERT_EQ(kxtest::runToolProcess(KX_QT_SETTINGS_PROBE, o).exitCode, 0);
        EXPECT_EQ(IniFolderMemory(path).readLastUpdaterPath(), L"/where");
    }
}

#endif

}  // namespace
