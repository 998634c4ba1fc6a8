// Which known name a misspelt one meant, as the hints of both programs
// propose it.
#include "support/spelling.h"

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr const char *kKnown[] = {"ca_dir", "ca_file", "tls", "port", "hostname",
                                  "reconnect_attempts", "user"};

struct SpellingCase {
    const char *name;
    const char *meant; // null: no hint
};

const SpellingCase kSpellingCases[] = {
    {"reconect_attempts", "reconnect_attempts"}, // a letter left out
    {"reconnect-attempts", "reconnect_attempts"}, // '-' for '_' costs nothing
    {"Reconect-Attempts", "reconnect_attempts"},  // nor does letter case
    {"hsotname", "hostname"},                     // two neighbours swapped
    {"hostnaem", "hostname"},
    {"hostnme", "hostname"},
    {"ca_fil", "ca_file"},
    {"tsl", "tls"},   // a swap is one edit, within the one a short name gets
    {"prt", "port"},  // so is a letter left out
    {"prot", "port"},
    {"pr", nullptr},  // two edits are too many for a short name
    {"ursr", nullptr},
    {"ca_dr", "ca_dir"},
    {"ca_di", "ca_dir"},
    {"hostnamexyz", nullptr}, // three edits
    {"protocol", nullptr},
    {"", nullptr},
    // Longer than any known name can be misspelt as: not compared at all.
    {"reconnect_attempts_reconnect_attempts", nullptr},
};

TEST(Spelling, ProposesTheOneCloseName)
{
    for (const SpellingCase &c : kSpellingCases) {
        const char *meant = spelling_closest(c.name, kKnown);
        EXPECT_STREQ(meant, c.meant) << c.name;
    }
}

TEST(Spelling, ProposesNothingBetweenTwoEquallyCloseNames)
{
    constexpr const char *known[] = {"stream_url", "stream_uri"};
    EXPECT_EQ(spelling_closest("stream_ur", known), nullptr);
    EXPECT_STREQ(spelling_closest("stream_urll", known), "stream_url");
}

// A name of a megabyte costs no more than a short one: it is not compared.
TEST(Spelling, LooksAtNoLongName)
{
    const std::string name(1 << 20, 'a');
    EXPECT_EQ(spelling_closest(name.c_str(), kKnown), nullptr);
}

} // namespace
