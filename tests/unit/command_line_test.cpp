#include "config/command_line.h"

#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace config = shelfwatch::config;
namespace text = shelfwatch::text;

namespace {

using Args = std::vector<std::string>;

struct Case {
    const char* name;
    std::string line;
    Args expected;
};

TEST(CommandLine, Split) {
    // 中 is D6 D0. A lead byte always takes the byte after it, even a quote or a
    // blank, so a double-byte character is never split.
    const std::string zhong = text::gbk("中");
    const std::string leadQuote = std::string("\x81\"", 2);
    const Case cases[] = {
        {"no arguments", "shelfwatch.exe", {}},
        {"empty line", "", {}},
        {"one argument", "shelfwatch.exe task", {"task"}},
        {"quoted program path", "\"C:\\Program Files\\sw.exe\" task", {"task"}},
        {"quoted path with space inside only", "\"C:\\a b\\sw.exe\"", {}},
        {"quoted argument loses quotes", "sw.exe \"task\"", {"task"}},
        {"quoted argument keeps blanks", "sw.exe \"a b\" c", {"a b", "c"}},
        {"unclosed quote runs to end", "sw.exe \"a b", {"a b"}},
        {"empty quoted argument", "sw.exe \"\" x", {"", "x"}},
        {"two arguments", "sw.exe task other", {"task", "other"}},
        {"several blanks", "sw.exe   a  \t b", {"a", "b"}},
        {"control bytes separate",
         "sw.exe a\x01"
         "b\x1f"
         "c",
         {"a", "b", "c"}},
        {"quote ends an unquoted argument", "sw.exe ab\"cd\"ef", {"ab", "cd", "ef"}},
        {"unquoted program path ends at space", "sw.exe\tx y", {"y"}},
        {"quoted path then no space", "\"sw.exe\"task", {"task"}},
        {"chinese argument", "sw.exe " + zhong + "x", {zhong + "x"}},
        {"chinese in quotes", "sw.exe \"" + zhong + " " + zhong + "\"", {zhong + " " + zhong}},
        {"trail byte that is a quote", "sw.exe a" + leadQuote + "b", {"a" + leadQuote + "b"}},
        {"trail byte quote inside quotes", "sw.exe \"" + leadQuote + "\"", {leadQuote}},
        {"lead byte at the very end", "sw.exe a\x81", {"a\x81"}},
        {"chinese program path", "\"C:\\" + zhong + "\\sw.exe\" task", {"task"}},
        {"upper-case task is just an argument", "sw.exe TASK", {"TASK"}},
    };
    for (const Case& c : cases) EXPECT_EQ(config::splitCommandLine(c.line), c.expected) << c.name;
}

}  // namespace

namespace {

// The desktop program's split of the system's wide command line, taken as UTF-8:
// characters outside GBK (자료) stay whole, whatever bytes they are made of.
TEST(CommandLine, SplitUtf8KeepsEveryCharacter) {
    const Case cases[] = {
        {"folder outside GBK", "sw.exe --data-dir C:\\자료 task", {"--data-dir", "C:\\자료", "task"}},
        {"quoted, with a blank",
         "\"C:\\프로그램\\sw.exe\" --data-dir \"D:\\내 자료\" task",
         {"--data-dir", "D:\\내 자료", "task"}},
        // 자 is EC 9E 90: read as GBK pairs, 90 would take the blank after it.
        {"character before a blank", "sw.exe 자 task", {"자", "task"}},
        {"character before a quote", "sw.exe \"자\"x", {"자", "x"}},
        {"chinese", "sw.exe --data-dir \"C:\\中文 目录\"", {"--data-dir", "C:\\中文 目录"}},
    };
    for (const Case& c : cases) EXPECT_EQ(config::splitUtf8CommandLine(c.line), c.expected) << c.name;
}

}  // namespace
