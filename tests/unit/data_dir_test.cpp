#include "config/data_dir.h"

#include "sys/paths.h"
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using shelfwatch::config::takeDataDirOption;

struct OptionCase {
    std::vector<std::string> args;
    std::optional<std::string> value;
    std::vector<std::string> rest;
};

TEST(DataDir, TakesItsOptionOutOfTheArguments) {
    const OptionCase cases[] = {
        {{"task"}, std::nullopt, {"task"}},
        {{"--data-dir", "/d", "fetch", "u"}, "/d", {"fetch", "u"}},
        {{"fetch", "--data-dir=/x y", "u"}, "/x y", {"fetch", "u"}},
        {{"--data-dir", "/a", "--data-dir=/b", "item"}, "/b", {"item"}},
        // Without its value the option stays, so the command line reads as bad.
        {{"item", "--data-dir"}, std::nullopt, {"item", "--data-dir"}},
    };
    for (const OptionCase& c : cases) {
        std::vector<std::string> args = c.args;
        const std::optional<fs::path> value = takeDataDirOption(args);
        EXPECT_EQ(value.has_value(), c.value.has_value());
        if (value && c.value) {
            EXPECT_EQ(*value, fs::path(*c.value));
        }
        EXPECT_EQ(args, c.rest);
    }
}

TEST(DataDir, OverrideIsCreatedAndOtherwiseTheProgramDirIsUsed) {
    const fs::path dir =
        fs::temp_directory_path() / ("data-dir-test-" + std::to_string(std::random_device{}())) / "sub";
    EXPECT_EQ(shelfwatch::config::resolveDataDir(dir), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    fs::remove_all(dir.parent_path());
    // The test binary's own folder is writable here.
    EXPECT_EQ(shelfwatch::config::resolveDataDir(std::nullopt), shelfwatch::config::programDir());
    // The build names the folder the way its host does (Wine shows /work as Z:\work).
    EXPECT_TRUE(fs::equivalent(shelfwatch::config::programDir(), fs::path(SHELFWATCH_BIN_DIR)));
}

// A data folder given on the command line is made absolute by the system's own
// rules: relative to the current folder, and on Windows with network (UNC) and
// long-form (\\?\...) roots kept (the C++ library put those on the current drive).
TEST(DataDir, OverrideIsMadeAbsoluteTheSystemsWay) {
    namespace sys = shelfwatch::sys;
    const std::string name = "data-dir-rel-" + std::to_string(std::random_device{}());
    EXPECT_EQ(shelfwatch::config::resolveDataDir(fs::path(name)), fs::current_path() / name);
    EXPECT_TRUE(fs::is_directory(fs::current_path() / name));
    fs::remove_all(fs::current_path() / name);
    EXPECT_EQ(sys::absolutePath(fs::path()), fs::path());
#ifdef _WIN32
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {LR"(\\fileserver\共享\店铺数据)", LR"(\\fileserver\共享\店铺数据)"},
        {LR"(//fileserver/共享/店铺数据)", LR"(\\fileserver\共享\店铺数据)"},
        {LR"(\\?\Z:\x)", LR"(\\?\Z:\x)"},
        {LR"(\\?\UNC\fileserver\共享)", LR"(\\?\UNC\fileserver\共享)"},
        {LR"(C:\a\..\b)", LR"(C:\b)"},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::absolutePath(fs::path(c.in)).native(), std::wstring(c.out));
    // A real folder named in the long form is made where it says.
    const fs::path plain = sys::absolutePath(fs::temp_directory_path() / ("data-dir-long-" + name) / L"자료");
    const fs::path longForm(LR"(\\?\)" + plain.native());
    EXPECT_EQ(shelfwatch::config::resolveDataDir(longForm), longForm);
    EXPECT_TRUE(fs::is_directory(plain));
    fs::remove_all(plain.parent_path());
#endif
}

TEST(DataDir, FindsTheDeployedFilesBesideTheProgramOrInstalled) {
    const fs::path root =
        fs::temp_directory_path() / ("res-dir-test-" + std::to_string(std::random_device{}()));
    struct Case {
        const char* reason;
        std::vector<const char*> dirs;  // created under root
        const char* expected;           // relative to root
    };
    const Case cases[] = {
        {"build tree and Windows: res/ beside the program", {"bin/res"}, "bin/res"},
        {"installed under a prefix", {"bin", "share/shelfwatch/res"}, "share/shelfwatch/res"},
        {"res/ beside the program wins over an installed copy",
         {"bin/res", "share/shelfwatch/res"},
         "bin/res"},
        {"neither: the place a missing file is reported", {"bin"}, "bin/res"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        for (const char* dir : c.dirs) fs::create_directories(root / dir);
        EXPECT_EQ(shelfwatch::config::resourceDirFor(root / "bin"), root / c.expected) << c.reason;
    }
    fs::remove_all(root);
}

#ifndef _WIN32
// Nothing but a regular file is opened from the data folder: a FIFO would
// block the open forever, a device never end. Missing is fine (nothing to open).
TEST(DataDir, OnlyRegularFilesOfTheDataFolderPassItsTest) {
    const fs::path root =
        fs::temp_directory_path() / ("data-file-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "folder");
    std::ofstream(root / "file") << "x";
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root / "device");
    fs::create_symlink(root / "fifo", root / "link-to-fifo");
    fs::create_symlink(root / "file", root / "link-to-file");
    struct Case {
        const char* name;
        const char* problem;  // empty: passes
    };
    const Case cases[] = {
        {"missing", ""},
        {"file", ""},
        {"link-to-file", ""},
        {"fifo", "is not a regular file (a FIFO)"},
        {"link-to-fifo", "is not a regular file (a FIFO)"},
        {"device", "is not a regular file (a device)"},
        {"folder", "is not a regular file (a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shelfwatch::config::dataFileProblem(root / c.name), c.problem);
        std::string error;
        EXPECT_EQ(shelfwatch::config::checkDataFile(root / c.name, error), std::string(c.problem).empty());
        if (*c.problem != 0) {
            EXPECT_NE(error.find(std::string(c.name) + " " + c.problem), std::string::npos) << error;
        }
    }
    // The history's companions are checked with it.
    fs::rename(root / "fifo", root / "history.sqlite-shm");
    std::string error;
    EXPECT_FALSE(shelfwatch::config::checkDataFiles(root, error));
    EXPECT_NE(error.find("history.sqlite-shm is not a regular file"), std::string::npos) << error;
    fs::remove_all(root);
}
#endif

}  // namespace
