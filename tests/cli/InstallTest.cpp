// What `cmake --install` puts in place, and shell completion that stays true to the help.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

// Streams the whole buffer in one go. A file that cannot be opened gives an empty string and no
// exception, so it shows up as a failed search or comparison in the calling test.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options a --help text lists.
std::set<std::string> optionsIn(const std::string& help) {
    std::set<std::string> options;
    // An option must follow the start of the text, a blank or a comma, so a hyphen inside a word
    // starts no match. Group 1 leaves that separator out: "  -h,--help" yields "-h" and "--help".
    const std::regex option(R"((?:^|[ ,])(--?[a-z][a-z-]*))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) {
            continue;  // only the option table, not the words of the descriptions
        }
        // The search for two blanks starts at 2, past the indent, and so finds the gap before the
        // description: "  -h,--help   Print help" is cut to "  -h,--help". With no such gap, find
        // gives npos and the whole line is kept.
        const std::string names = line.substr(0, line.find("  ", 2));
        for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it) {
            options.insert((*it)[1]);
        }
    }
    return options;
}

// The words a completion script offers on the line that matches `pattern` (one group).
std::set<std::string> wordsIn(const std::string& script, const std::string& pattern) {
    std::smatch match;
    // `match` refers into `script`, so its group has to be read while the caller's string still
    // exists.
    if (!std::regex_search(script, match, std::regex(pattern))) {
        // The fatal ASSERT macros cannot be used in a function that returns a value. This records
        // the failure, and the test goes on with an empty set.
        ADD_FAILURE() << "no line matches " << pattern;
        return {};
    }
    std::set<std::string> words;
    std::istringstream list(match[1].str());
    for (std::string w; list >> w;) {
        words.insert(w);
    }
    return words;
}

class Install : public ToolTest {};

TEST_F(Install, PutsToolsRulesManPagesAndCompletionInTheirPlaces) {
    const std::filesystem::path prefix = path("prefix");
    // The single quotes keep a directory name with blanks together as one shell argument.
    const std::string command = "cmake --install '" + std::string(KX_BINARY_DIR) + "' --prefix '" +
                                prefix.string() + "' >/dev/null 2>&1";
    // Fatal, because the checks below read the tree that this step puts in place.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* file : {"bin/kestrix", "bin/kestrix-sim", "lib/udev/rules.d/70-kestrix.rules",
                             "share/man/man1/kestrix.1", "share/man/man1/kestrix-sim.1",
                             "share/bash-completion/completions/kestrix",
                             "share/bash-completion/completions/kestrix-sim"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
    }
    const std::string page = contentOf(prefix / "share/man/man1/kestrix.1");
    // rfind with position 0 can match at the start and nowhere else, so this asks whether the page
    // begins with the title macro.
    EXPECT_EQ(page.rfind(".TH KESTRIX 1", 0), 0u);
    for (const char* section :
         {".SH COMMAND list", ".SH COMMAND info", ".SH COMMAND ports", ".SH COMMAND firmware",
          ".SH COMMAND firmware check", ".SH COMMAND firmware upload", ".SH COMMAND files",
          ".SH COMMAND files get", ".SH COMMAND files df", ".SH COMMAND update",
          ".SH COMMAND tables install", ".SH COMMAND clock set", ".SH COMMAND battery",
          ".SH COMMAND pin set", ".SH COMMAND reset", ".SH COMMAND flash-delete",
          ".SH COMMAND monitor", "Exit codes: 0 done, 1 searched and found nothing"}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    EXPECT_NE(contentOf(prefix / "share/man/man1/kestrix-sim.1").find("Exit status"),
              std::string::npos);
#ifdef KX_HAS_UPDATER
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "bin/kestrix-updater"));
    EXPECT_EQ(
        contentOf(prefix / "share/man/man1/kestrix-updater.1").rfind(".TH KESTRIX-UPDATER 1", 0),
        0u);
#endif
    // Starts the installed copy and not the one in the build tree, which shows that the program
    // runs from its installed place.
    const ToolProcess::Result installed =
        runToolProcess((prefix / "bin/kestrix").string(), options({"--version"}));
    EXPECT_EQ(installed.exitCode, 0);
}

// Compares sets, so a word that is missing from the script fails just as a surplus one does, while
// the order of the words is free.
TEST_F(Install, CompletionOffersWhatTheHelpLists) {
    const std::string script =
        contentOf(std::filesystem::path(KX_SOURCE_DIR) / "packaging/bash-completion/kestrix");
    struct Command {
        std::string name;
        std::vector<std::string> actions;
    };
    // Names are kept by hand because optionsIn reads option lines and skips the lines that list
    // commands. A new command or action in the script needs an entry here.
    const std::vector<Command> commands = {
        {"list", {}},
        {"info", {}},
        {"ports", {}},
        {"firmware", {"check", "upload"}},
        {"files", {"list", "get", "put", "rm", "mv", "mkdir", "df"}},
        {"update", {}},
        {"tables", {"list", "install", "activate"}},
        {"clock", {"get", "set", "sync"}},
        {"battery", {}},
        {"pin", {"get", "set"}},
        {"reset", {}},
        {"flash-delete", {}},
        {"monitor", {}},
    };
    std::set<std::string> top = optionsIn(kestrix({"--help"}).out);
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        top.insert(command.name);
        // A command with actions offers them beside its own options.
        std::set<std::string> own = optionsIn(kestrix({command.name, "--help"}).out);
        own.insert(command.actions.begin(), command.actions.end());
        // Group 1 is the word list of one case branch. The line has to start with the bare name:
        // for "files" it is `files) words="..."`, and the branch `"files get")` does not match.
        EXPECT_EQ(wordsIn(script, "\\n\\s+" + command.name + "\\) words=\"([^\"]*)\""), own);
        for (const std::string& action : command.actions) {
            SCOPED_TRACE(action);
            // The branch of an action has both words as its key, in quotes because of the blank
            // between them, such as "clock set".
            EXPECT_EQ(wordsIn(script, "\\n\\s+\"" + command.name + " " + action +
                                          "\"\\) words=\"([^\"]*)\""),
                      optionsIn(kestrix({command.name, action, "--help"}).out));
        }
    }
    // The empty key is the branch for no command typed yet. It must be compared after the loop,
    // which adds the command names to the general options in `top`.
    EXPECT_EQ(wordsIn(script, "\\n\\s+\"\"\\) words=\"([^\"]*)\""), top);

    const std::string sim =
        contentOf(std::filesystem::path(KX_SOURCE_DIR) / "packaging/bash-completion/kestrix-sim");
    EXPECT_EQ(wordsIn(sim, "local words=\"([^\"]*)\""),
              optionsIn(runToolProcess(KESTRIX_SIM_BINARY, options({"--help"})).out));
}

}  // namespace
}  // namespace kxtest
