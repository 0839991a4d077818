// Opening addresses: only http and https reach the launcher, and they reach it as one argument of
// an argument vector; the language follows the environment unless overridden; the data directory
// follows the XDG rules.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "SdlFixture.h"
#include "engine/sdl/DesktopDevice.h"

namespace {

using namespace engine;

// Checks the desktop services without starting a browser or touching the user's own folders.
// DesktopDevice takes a language override, a launcher and an environment lookup, and the tests
// pass lambdas for these, so that what it would launch or read is held in local variables. The
// directory functions get the same kind of lookup, backed by a map that a test edits between
// calls, and work on real files under the fixture's temporary directory. The last test moves a
// directory tree there and reads the files back.
TEST(UrlCheck, AcceptsOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://play.example.com/store/apps/details?id=a.b", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/Path", true},
        {"hTTp://example.org/?q=a;b|c&d=$(x)`y`", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"mailto:someone@example.org", false},
        {"example.org", false},
        {"", false},
        {"https:", false},
        {"https:example.org", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--help", false},
        {"https://example.org/\r", false},
        {"https://example.org/\t", false},
        {"https://example.org/\x7f", false},
        {" https://example.org", false},
        {"-https://example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOpenableUrl(c.url), c.ok) << '"' << c.url << '"';
}

TEST(DesktopDeviceUrl, LauncherGetsTheAddressAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    // No language override, and a launcher that only records its arguments. It reports success, so
    // a false from openURL below can only come from the address check.
    DesktopDevice device(std::nullopt, [&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    // Holds separators, an expansion, backquotes and both kinds of quote; all must arrive
    // unchanged in the single argument after the program name.
    const std::string tricky = "https://example.org/?a=1;touch${IFS}x|sh&b=`id`'\"";
    EXPECT_TRUE(device.openURL(tricky));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", tricky}));

    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "https://a\n; reboot"})
        EXPECT_FALSE(device.openURL(refused)) << refused;
    // Still the one launch from above: a refused address is stopped before the launcher is called.
    EXPECT_EQ(launched.size(), 1u);
}

// openURL hands on the launcher's own result. The real spawnProcess must also notice that a
// program could not be started, not merely that a process was made for it, and must refuse an
// empty vector, which names no program.
TEST(DesktopDeviceUrl, FailureToStartIsReported) {
    DesktopDevice device(std::nullopt, [](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(device.openURL("https://example.org"));
    EXPECT_FALSE(spawnProcess({"vk-no-such-program-anywhere"}));
    EXPECT_FALSE(spawnProcess({}));
    EXPECT_TRUE(spawnProcess({"true"}));
}

TEST(DesktopDeviceLanguage, EnvironmentUnlessOverridden) {
    std::map<std::string, std::string> env = {{"LANG", "fr_FR.UTF-8"}};
    // Stands in for the C function and, like it, returns null for a name that is not set. The
    // pointer leads into the map's string, so it is good only until that entry changes.
    auto getenv = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    auto none = [](const std::vector<std::string>&) { return false; };
    EXPECT_EQ(DesktopDevice(std::nullopt, none, getenv).getCurrentLanguage(), LanguageType::FRENCH);
    EXPECT_EQ(DesktopDevice(LanguageType::ARABIC, none, getenv).getCurrentLanguage(),
              LanguageType::ARABIC);
    // LANG still says French, so Arabic here shows that LC_ALL wins over it, as POSIX orders them.
    env["LC_ALL"] = "ar_MA.UTF-8";
    EXPECT_EQ(DesktopDevice(std::nullopt, none, getenv).getCurrentLanguage(), LanguageType::ARABIC);
    EXPECT_EQ(DesktopDevice(LanguageType::ENGLISH, none, getenv).getCurrentLanguage(),
              LanguageType::ENGLISH);
}

class DataDirectoryTest : public sdltest::SdlTest {};

// The steps build on each other in one map: HOME stays set throughout, so each later answer shows
// what takes precedence over it. The application's folder is added to the HOME and XDG bases but
// not to an override, which is used as given.
TEST_F(DataDirectoryTest, FollowsOverrideThenXdgThenHome) {
    const std::string root = tempDir().string();
    std::map<std::string, std::string> env;
    auto getenv = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    env["HOME"] = root + "/home";
    EXPECT_EQ(dataDirectory({}, getenv), root + "/home/.local/share/vorna-korvel/");
    env["XDG_DATA_HOME"] = "relative/data";  // not absolute: ignored
    EXPECT_EQ(dataDirectory({}, getenv), root + "/home/.local/share/vorna-korvel/");
    // The base already ends in a slash, and the result must not have two in a row.
    env["XDG_DATA_HOME"] = root + "/xdg/";
    EXPECT_EQ(dataDirectory({}, getenv), root + "/xdg/vorna-korvel/");
    EXPECT_EQ(dataDirectory(root + "/chosen", getenv), root + "/chosen/");
    for (const char* made : {"/home/.local/share/vorna-korvel", "/xdg/vorna-korvel", "/chosen"})
        EXPECT_TRUE(std::filesystem::is_directory(root + made)) << made;

    // A path that cannot be a directory gives no data directory rather than a wrong one.
    { std::ofstream(root + "/file") << "x"; }
    // A regular file stands where the parent directory would have to be, so creating the path
    // fails.
    EXPECT_EQ(dataDirectory(root + "/file/sub", getenv), "");
}

// Without a usable HOME there is no data directory and one line says why, rather than files
// under "/.local" (an empty HOME) or an empty name; a relative --data-dir becomes absolute once,
// so that whatever looks there later finds the same folder.
TEST_F(DataDirectoryTest, NoUsableHomeIsSaidAndARelativeOverrideIsMadeAbsolute) {
    const std::string root = tempDir().string();
    std::map<std::string, std::string> env;
    auto getenv = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    const struct {
        const char* what;
        std::optional<std::string> home;
    } cases[] = {{"HOME unset", std::nullopt}, {"HOME empty", ""}, {"HOME relative", "home"}};
    // The map is emptied each time, so no XDG value can step in for the bad HOME. The reason must
    // name HOME and hold no line break, so that it can be printed as one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.clear();
        if (c.home) env["HOME"] = *c.home;
        std::string why;
        EXPECT_EQ(dataDirectory({}, getenv, &why), "");
        EXPECT_NE(why.find("HOME"), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }

    // The working directory belongs to the whole process, so it is put back right after the call,
    // before anything else depends on it. The map still holds the relative HOME of the last case,
    // which shows that an override needs no usable HOME.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::string why;
    const std::string made = dataDirectory("relative/./data", getenv, &why);
    std::filesystem::current_path(before);
    EXPECT_EQ(made, root + "/relative/data/");
    EXPECT_TRUE(std::filesystem::is_directory(made));

    { std::ofstream(root + "/file") << "x"; }
    // The same string is passed again and must now hold the new reason, with the path in its
    // finished form, closing slash included.
    EXPECT_EQ(dataDirectory(root + "/file/sub", getenv, &why), "");
    EXPECT_EQ(why, "the data directory " + root + "/file/sub/ cannot be created");
}

// The order is that of the data directory but with no override: an absolute XDG_CACHE_HOME, then
// an absolute HOME, else an empty string. A relative XDG value is passed over and does not end the
// search, so HOME still answers.
TEST_F(DataDirectoryTest, TheCacheFollowsXdgThenHomeAndIsNeverRelative) {
    const std::string root = tempDir().string();
    std::map<std::string, std::string> env;
    auto getenv = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(cacheDirectory(getenv), "") << "no HOME and no XDG_CACHE_HOME";
    env["HOME"] = "relative/home";
    EXPECT_EQ(cacheDirectory(getenv), "");
    env["HOME"] = root + "/home";
    EXPECT_EQ(cacheDirectory(getenv), root + "/home/.cache/vorna-korvel/");
    env["XDG_CACHE_HOME"] = "cache";
    EXPECT_EQ(cacheDirectory(getenv), root + "/home/.cache/vorna-korvel/");
    env["XDG_CACHE_HOME"] = root + "/xdg-cache";
    EXPECT_EQ(cacheDirectory(getenv), root + "/xdg-cache/vorna-korvel/");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/xdg-cache/vorna-korvel"));
}

TEST_F(DataDirectoryTest, AnOldTreeMovesOnceAndNeverOverAnotherOne) {
    namespace fs = std::filesystem;
    const fs::path root = tempDir();
    // Makes the parent folders first, since opening a file for writing does not create them.
    auto write = [](const fs::path& p, const char* text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    };
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(root / "data/Resources/res480/cmn/menubg.png", "old");
    // Nothing exists under cache yet, so the move also has to make the missing parents of its
    // target.
    moveOldTree((root / "data/Resources").string(), (root / "cache/vk/Resources").string());
    EXPECT_FALSE(fs::exists(root / "data/Resources"));
    EXPECT_EQ(read(root / "cache/vk/Resources/res480/cmn/menubg.png"), "old");

    // A new tree in place is kept; the old one stays where it is.
    write(root / "data/Resources/x.png", "older");
    moveOldTree((root / "data/Resources").string(), (root / "cache/vk/Resources").string());
    EXPECT_EQ(read(root / "data/Resources/x.png"), "older");
    EXPECT_EQ(read(root / "cache/vk/Resources/res480/cmn/menubg.png"), "old");
    // The two trees are not merged either: a file found only in the old one does not appear in the
    // new one.
    EXPECT_FALSE(fs::exists(root / "cache/vk/Resources/x.png"));

    // A link is not a tree of ours, and nothing at `from` is nothing to do.
    fs::create_directory_symlink(root / "data/Resources", root / "link");
    // The link leads to a real directory, so a test that follows links would take it for a tree to
    // move; the link itself has to be looked at.
    moveOldTree((root / "link").string(), (root / "cache/other").string());
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_FALSE(fs::exists(root / "cache/other"));
    moveOldTree((root / "absent").string(), (root / "cache/absent").string());
    EXPECT_FALSE(fs::exists(root / "cache/absent"));
}

}  // namespace
