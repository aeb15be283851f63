/*
 * Checks how BrailleTable fills its dot patterns from a file, with the extension choosing the
 * format. The .asc test goes by line order and the .jbt tests by the character each line names;
 * the rest cover the table name and absent files. In a pattern, dot n is bit n - 1, so dots 1245
 * give 1 + 2 + 8 + 16 = 0x1B.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/BrailleTable.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/app/UpdaterTestSupport.h"

namespace {

using kxtest::TempFolder;

TEST(BrailleTableAsc, TitleSkippedThenOneCodePerNonEmptyLine) {
    TempFolder folder;
    std::string text = "My table\n1245\n\n\n0\r\n12345678x9\n";
    // Three codes are taken by now, so 253 of these lines fill codes 3 to 255 and 47 are left
    // over.
    for (int i = 0; i < 300; ++i) {
        text += "8\n";
    }
    folder.file("German.asc", text);
    const BrailleTable table(folder.pathOf("German.asc"));
    EXPECT_EQ(table.name, L"German");
    EXPECT_FALSE(table.searchBackwards);
    EXPECT_EQ(table.dots[0], 0x1B);  // "1245"; the empty lines do not count
    EXPECT_EQ(table.dots[1], 0x00);  // "0\r"
    EXPECT_EQ(table.dots[2], 0xFF);  // stops at "x"
    EXPECT_EQ(table.dots[3], 0x80);
    EXPECT_EQ(table.dots[255], 0x80);  // lines past code 255 are ignored
}

TEST(BrailleTableJbt, LinesCommentsSectionsAndEscapes) {
    struct Case {
        const char* line;
        int code;
        int dots;
    };
    // Codes are expected modulo 256: 321 gives 65 and 99999999999 gives 255.
    const Case cases[] = {
        {"a=1", 0x61, 0x01},           {"\\65=12", 65, 0x03},
        {"\\=8", 0x5C, 0x80},          {"b=12;3 comment", 0x62, 0x03},
        {"\\321=1", 321 & 0xFF, 0x01}, {"\\99999999999=2", 99999999999 % 256, 0x02},
        {"c=7\r", 0x63, 0x40},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // Read as an entry, the header would put dot 5 on "[" (0x5B).
        folder.file("t.jbt", std::string("[Table]=5\n") + c.line + "\n");
        const BrailleTable table(folder.pathOf("t.jbt"));
        EXPECT_EQ(table.dots[static_cast<std::size_t>(c.code)], c.dots) << c.line;
        EXPECT_EQ(table.dots[0x5B], 0) << "section header read as a line";
    }
}

TEST(BrailleTableJbt, LaterLinesWinAndLinesWithoutSeparatorAreSkipped) {
    TempFolder folder;
    // The second "a" line has to replace the first: dot 2 alone is 0x02, while merging would give
    // 0x03.
    folder.file("x.y.JBT", "=5\na=1\na=2\nnoseparator\n;only comment=1\n{SearchBackwards}\n");
    const BrailleTable table(folder.pathOf("x.y.JBT"));
    EXPECT_EQ(table.name, L"x.y");
    EXPECT_TRUE(table.searchBackwards);
    EXPECT_EQ(table.dots['a'], 0x02);
    EXPECT_EQ(table.dots['='], 0);
    EXPECT_EQ(table.dots[';'], 0);
}

TEST(BrailleTable, OtherExtensionsReadNothingAndMissingTablesThrow) {
    const BrailleTable other(L"/no/such/folder/table.txt");
    EXPECT_EQ(other.name, L"table");
    EXPECT_EQ(other.dots[0x61], 0);
    // The dot belongs to the folder, so it must not be taken for the start of an extension.
    const BrailleTable dotInFolder(L"/a.b/table");
    EXPECT_EQ(dotInFolder.name, L"table");
    EXPECT_THROW(BrailleTable(L"/no/such/folder/table.asc"), ZoDor::FileException);
}

TEST(BrailleTable, NameKeepsRoomForItsTerminator) {
    const BrailleTable table(L"/" + std::wstring(300, L'n') + L".txt");
    EXPECT_EQ(table.name.size(), BrailleTable::kMaxNameChars);
}

}  // namespace
