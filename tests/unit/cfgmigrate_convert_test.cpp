// What the conversion says about the settings it refuses: never a
// password, wherever in the version-0 file it stands.
#include <string>

#include "cfg/cfg.h"
#include "driver/cfgmigrate_convert.h"
#include "legacy/legacy_config.h"
#include "test_support.h"

namespace {

using test_support::capture_log;
using test_support::TempFile;

// Reads and converts `v0` (the body of <onyxcast>) and returns every
// message of the run; *statusp is what the read and the conversion came to
// (-1 when the read failed).
std::string migrate(const std::string &v0, bool strict = false, int *statusp = nullptr)
{
    TempFile file("<onyxcast>" + v0 + "<filename>f</filename><format>vorbis</format></onyxcast>",
                  "old.xml");
    int status = -1;
    std::string out = capture_log(
        [&] {
            cfg_init();
            if (legacy_config_read(file.c_path(), nullptr,
                                   strict ? legacy_read_mode::strict
                                          : legacy_read_mode::lenient) != 0) {
                status = cfgmigrate_convert(legacy_config_get(), "old.xml", nullptr, strict);
                legacy_config_free(legacy_config_get());
            }
            cfg_exit();
        },
        3);
    if (statusp != nullptr)
        *statusp = status;
    return out;
}

// User information in the URL, whatever it holds, fails the conversion
// without a word of it; an '@' in the mountpoint alone is none.
TEST(CfgmigrateConvert, NoMessageShowsAPassword)
{
    const std::string long_name(2000, 'u'); // longer than any host name
    const std::string userinfo =
        "old.xml: Invalid <url>: User information before the host (write "
        "http://host:port/mountpoint, the user in <sourceuser> and the password in "
        "<sourcepassword>)";
    struct Case {
        std::string v0;
        std::string shown; // a line the run must print
    };
    const Case cases[] = {
        {"<url>http://h:8000/x</url><sourcepassword>s3cret" + std::string(300, 'p') +
             "</sourcepassword>",
         "old.xml: <sourcepassword>: too long: (hidden)"},
        {"<url>http://user:s3cret@h:8000/x</url><sourcepassword>p</sourcepassword>", userinfo},
        {"<url>http://user:pw:s3cret@h:80x/x</url><sourcepassword>p</sourcepassword>", userinfo},
        {"<url>http://" + long_name + ":s3cret@h:8000/x</url><sourcepassword>p</sourcepassword>",
         userinfo},
        {"<url>http://s3cret@h:99999/x</url><sourcepassword>p</sourcepassword>", userinfo},
        {"<url>http://s3cret@h:8000/x</url><sourcepassword>p</sourcepassword>", userinfo},
        // '/', '@' and ':' in a password: the part after the last '@' reads
        // as host and port.
        {"<url>http://user:s3cret/x@y:z@h:8000/m</url><sourcepassword>p</sourcepassword>",
         userinfo},
        // An '@' in the path is no user information.
        {"<url>http://h:8000/x@y</url><sourcepassword>" + std::string(300, 'q') +
             "</sourcepassword>",
         "old.xml: <sourcepassword>: too long: (hidden)"},
    };
    for (const Case &c : cases) {
        const std::string out = migrate(c.v0);
        EXPECT_NE(out.find(c.shown + "\n"), std::string::npos) << c.v0 << "\n" << out;
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
        EXPECT_EQ(out.find("ppp"), std::string::npos) << out;
        EXPECT_EQ(out.find("qqq"), std::string::npos) << out;
    }
}

// A host name that no host has is taken, as the client would take it, and
// said in the checker's words, counted with the other warnings.
TEST(CfgmigrateConvert, WarnsOfAHostNameNoHostHas)
{
    struct Case {
        const char *host;
        const char *said; // null: nothing to say
    };
    const Case cases[] = {
        {"streamhost", nullptr},
        {"10.0.0.1", nullptr},
        {"stream host", "holds white space, which no host name holds"},
        {"stream\thost", "holds white space, which no host name holds"},
        {"streamhost ", "ends with white space"},
        {" streamhost", "begins with white space"},
        {"stream/host", "holds '/': write the host name alone, the mount point in <mountpoint>"},
    };
    for (const Case &c : cases) {
        int status = -2;
        const std::string out = migrate(std::string("<url>http://") + c.host +
                                            ":8000/x</url><sourcepassword>p</sourcepassword>",
                                        false, &status);
        EXPECT_EQ(status, 0) << out;
        if (c.said == nullptr) {
            EXPECT_EQ(out, "") << c.host;
            continue;
        }
        std::string shown = c.host;
        if (shown.find('\t') != std::string::npos)
            shown.replace(shown.find('\t'), 1, "\\t");
        EXPECT_EQ(out, "old.xml: <url>: host name \"" + shown + "\" " + c.said +
                           "\nold.xml: 1 warnings\n")
            << c.host;
    }
}

// A strict run fails on any warning, the reader's and the uncounted one
// of a stream's encoder included, and on every element passed over, each
// named; a clean file goes through as it would without it.
TEST(CfgmigrateConvert, StrictRefusesEveryWarning)
{
    const std::string good = "<url>http://h:8000/x</url><sourcepassword>p</sourcepassword>";
    struct Case {
        std::string v0;
        std::string said; // a line the strict run prints, "" for none
    };
    const Case cases[] = {
        {good, ""},
        {good + "<shufle>1</shufle>",
         "old.xml[1]: Warning: passed over <shufle> in <onyxcast>: unknown element; did you mean "
         "<shuffle>?"},
        {good + "<Shuffle>1</Shuffle>",
         "old.xml[1]: Warning: passed over <Shuffle> in <onyxcast>: unknown element; did you "
         "mean <shuffle>?"},
        {good + "<extra><inner/></extra>",
         "old.xml[1]: Warning: passed over <inner> in <extra>, which was passed over"},
        {good + "<svrinfoname>a<b/></svrinfoname>",
         "old.xml[1]: Warning: passed over <b> in <svrinfoname>: an element in a setting's text"},
        {"<url>http://h:/x</url><sourcepassword>p</sourcepassword>", "old.xml: <url>: empty: "},
        {"<url>http://h st:8000/x</url><sourcepassword>p</sourcepassword>",
         "old.xml: <url>: host name \"h st\" holds white space, which no host name holds"},
        {good + "<reencode><enable>1</enable></reencode>",
         "old.xml: Ogg encoder not found; disabling reencoding"},
    };
    for (const Case &c : cases) {
        int lenient = -2;
        int strict = -2;
        const std::string plain = migrate(c.v0, false, &lenient);
        const std::string out = migrate(c.v0, true, &strict);
        if (c.said.empty()) {
            EXPECT_EQ(strict, 0) << out;
            EXPECT_EQ(out, plain);
            continue;
        }
        EXPECT_NE(strict, 0) << c.v0;
        EXPECT_NE(out.find(c.said + "\n"), std::string::npos) << c.v0 << "\n" << out;
        if (lenient == 0) {
            EXPECT_NE(out.find("old.xml: not migrated: --strict refuses every warning\n"),
                      std::string::npos)
                << out;
        }
    }
}

} // namespace
