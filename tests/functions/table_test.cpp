// SPDX-License-Identifier: MIT
// The function table against the library's exports: one row for each of
// the names the version script exports, no row for anything else, and the
// columns each kind of row needs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {
namespace {

std::set<std::string> exported_names()
{
    std::ifstream script(OSTRAXI_VERSION_SCRIPT);
    std::set<std::string> names;
    const std::regex entry(R"(^\s*([A-Za-z_]\w*);\s*$)");
    std::string line;
    for (std::smatch m; std::getline(script, line);) {
        if (std::regex_match(line, m, entry))
            names.insert(m[1]);
    }
    return names;
}

TEST(FunctionTable, HasOneRowForEachExportedFunction)
{
    const std::set<std::string> exported = exported_names();
    EXPECT_EQ(exported.size(), 45u);
    std::set<std::string> rows;
    for (const Function& f : functions())
        EXPECT_TRUE(rows.insert(f.name).second) << "two rows of " << f.name;
    EXPECT_EQ(rows, exported);
}

TEST(FunctionTable, EveryRowHasTheColumnsOfItsKind)
{
    std::set<uint8_t> minors;
    for (const Function& f : functions()) {
        SCOPED_TRACE(f.name);
        switch (f.kind) {
        case Function::kRequest:
            EXPECT_TRUE(minors.insert(f.minor).second) << "a minor opcode of two rows";
            EXPECT_GE(f.level, kLevelPresence);
            EXPECT_LE(f.level, kLevel1_3);
            EXPECT_TRUE(f.call && f.refused);
            EXPECT_EQ(bool(f.counted), !f.malformed.empty());
            break;
        case Function::kErrorCode:
            EXPECT_TRUE(f.call);
            break;
        case Function::kRelease:
            EXPECT_FALSE(f.call);
            break;
        }
    }
    // Every request of the extension's 1.3 protocol, from 1 to 35.
    EXPECT_EQ(minors.size(), 35u);
    EXPECT_EQ(*minors.begin(), 1);
    EXPECT_EQ(*minors.rbegin(), 35);
}

}  // namespace
}  // namespace ostraxi::test
