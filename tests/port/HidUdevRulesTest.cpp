/*
 * Reads the packaged udev rules as plain text and checks them against the library's default vendor
 * id. The helper supplies the rule lines, and the test counts those granting access to each kind
 * of node.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "devicelib/platform/HidVendorId.h"

namespace {

std::vector<std::string> ruleLines() {
    // Three parent steps lead from tests/port/ up to the root holding packaging/, so moving this
    // source file breaks the path.
    const auto file = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "packaging" / "udev" / "70-kestrix.rules";
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// The rules must name the vendor the library looks for by default, and cover each node kind.
TEST(HidUdevRulesTest, RulesMatchTheDefaultVendorAndEveryNodeKind) {
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04x", ZoDor::kDefaultHidVendorId);
    const std::regex idVendor(R"re(idVendor\}=="([0-9a-f]{4})")re");
    int hidraw = 0;
    int ttyUsb = 0;
    int ttyAcm = 0;
    for (const std::string& line : ruleLines()) {
        std::smatch m;
        // Lines without a lower-case, four-digit idVendor match are skipped, not failed; the exact
        // counts at the end catch a rule lost this way, and duplicates too.
        if (!std::regex_search(line, m, idVendor)) {
            continue;
        }
        EXPECT_EQ(m[1].str(), vendor) << line;
        EXPECT_NE(line.find(R"(ENV{ID_MM_DEVICE_IGNORE}="1")"), std::string::npos) << line;
        const bool uaccess = line.find(R"(TAG+="uaccess")") != std::string::npos;
        hidraw += uaccess && line.find(R"(SUBSYSTEM=="hidraw")") != std::string::npos;
        ttyUsb += uaccess && line.find(R"(KERNEL=="ttyUSB)") != std::string::npos;
        ttyAcm += uaccess && line.find(R"(KERNEL=="ttyACM)") != std::string::npos;
    }
    EXPECT_EQ(hidraw, 1);
    EXPECT_EQ(ttyUsb, 1);
    EXPECT_EQ(ttyAcm, 1);
}

}  // namespace
