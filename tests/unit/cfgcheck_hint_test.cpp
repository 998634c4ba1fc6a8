// The checker's hints: what an element the reader passes over should have
// been, and what a refused value meant.
#include "driver/cfgcheck_hint.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// One element the reader passes over: its name, the name of the element it sits in, and the hint
// expected, where an empty hint means the checker offers none.
struct PassedOverCase {
    const char *element;
    const char *parent;
    const char *hint;
};

// The expected hints: the place is matched in any letter case ("SERVERS", "Stream"), a setting
// found in three places gets no hint, and version 0 names are known in small letters only, so
// "SVRINFONAME" gets none.
const PassedOverCase kPassedOverCases[] = {
    // Misspelt names, among the names of the element's place.
    {"metdata", "onyxcast", "did you mean <metadata>?"},
    {"sever", "SERVERS", "did you mean <server>?"},
    {"por", "server", "did you mean <port>?"},
    {"refresh-interval", "metadata", "did you mean <refresh_interval>?"},
    {"fileext", "decoder", "did you mean <file_ext>?"},
    // Entries and settings out of their places.
    {"server", "onyxcast", "write <server> inside <servers>"},
    {"Stream", "servers", "write <Stream> inside <streams>"},
    {"stream_name", "server", "write <stream_name> inside <streams><stream>"},
    {"no_updates", "stream", "write <no_updates> inside <metadata>"},
    {"program", "server", ""}, // a setting of three places: none is meant more
    // Settings of version 0, where the conversion puts them.
    {"svrinfoname", "onyxcast", "version 1 has <svrinfoname> as <streams><stream><stream_name>"},
    {"svrinfoname", "stream", "version 1 has <svrinfoname> as <streams><stream><stream_name>"},
    {"sourcepassword", "onyxcast", "version 1 has <sourcepassword> as <servers><server><password>"},
    {"metadata_progname", "onyxcast", "version 1 has <metadata_progname> as <metadata><program>"},
    {"url", "onyxcast",
     "version 1 has <url> as <servers><server><hostname>, <servers><server><port> and "
     "<streams><stream><mountpoint>"},
    {"reconnect_tries", "onyxcast",
     "version 1 has <reconnect_tries> as <servers><server><reconnect_attempts>"},
    {"SVRINFONAME", "onyxcast", ""}, // version 0 knows names in small letters only
    {"comment", "onyxcast", ""},
};

TEST(CfgCheckHint, PassedOverElementsGetTheHintOfTheirPlace)
{
    for (const PassedOverCase &c : kPassedOverCases) {
        const cfg_document_passed_over what{
            .kind = cfg_passed_over_kind::unknown_element,
            .line = 1,
            .element = c.element,
            .parent = c.parent,
            .entity = nullptr,
        };
        // The streamed element and parent name the failing case, since every case shares one test.
        EXPECT_EQ(cfgcheck_hint_passed_over(what), c.hint) << c.element << " in " << c.parent;
    }
}

// A refused value is shown with what its field takes, and with the word
// most likely meant; a secret never.
TEST(CfgCheckHint, RefusedValuesAreShownWithWhatTheFieldTakes)
{
    // An entry of null stands for a setting of the metadata section, which has no entries.
    const struct {
        const char *entry, *field, *value, *hint;
    } cases[] = {
        {"server", "port", "70000", "<port> takes a whole number from 1 to 65535, not \"70000\""},
        {"server", "port", "8000 ",
         "<port> takes a whole number from 1 to 65535, not \"8000 \" (it ends with white space)"},
        {nullptr, "refresh_interval", "5000000000",
         "<refresh_interval> takes a whole number from -2147483648 to 2147483647, not "
         "\"5000000000\""},
        {"stream", "public", "on", "<public> takes yes or no, not \"on\": did you mean yes?"},
        {"stream", "public", "Off", "<public> takes yes or no, not \"Off\": did you mean no?"},
        {"stream", "public", "maybe", "<public> takes yes or no, not \"maybe\""},
        {"stream", "format", "vorbis",
         "<format> takes Ogg, MP3, WebM or Matroska, not \"vorbis\": did you mean Ogg?"},
        {"stream", "format", "mp4", "<format> takes Ogg, MP3, WebM or Matroska, not \"mp4\": did "
                                    "you mean MP3?"},
        {"server", "tls", "requried",
         "<tls> takes may, none or required, not \"requried\": did you mean required?"},
        {"intake", "type", " file",
         "<type> takes autodetect, file, playlist, program or stdin, not \" file\" (it begins "
         "with white space)"},
        {"server", "hostname", "a\nb", "<hostname> was \"a\\nb\""},
        {"server", "password", "hackme", ""},
    };
    for (const auto &c : cases) {
        cfg_document_refusal what{.kind = cfg_refusal_kind::setting, .line = 1};
        // The section follows from the entry: a setting of an entry is in a list, any other in the
        // metadata.
        what.section = c.entry != nullptr ? "list" : "metadata";
        what.entry = c.entry;
        what.field = c.field;
        what.value = c.value;
        // Each hint names the field and what it takes, quotes the value with escapes ("a\nb" shows
        // its line break as \n), notes white space at either end, and adds the likeliest word; a
        // password value gives an empty hint.
        EXPECT_EQ(cfgcheck_hint_value(what), c.hint) << c.field << " " << c.value;
    }
}

TEST(CfgCheckHint, MissingReferencesAndRootsAreMatchedToTheClosestName)
{
    // The names differ in letter case, so "playlsit" matching "PlayList" shows that letter case is
    // not weighed in the match.
    const char *const names[] = {"main", "backup", "PlayList"};
    EXPECT_EQ(cfgcheck_hint_reference("mian", names), "did you mean main?");
    EXPECT_EQ(cfgcheck_hint_reference("playlsit", names), "did you mean PlayList?");
    // A name close to none of the list gets no hint at all.
    EXPECT_EQ(cfgcheck_hint_reference("other", names), "");
    EXPECT_EQ(cfgcheck_hint_root("onyxcst"), "did you mean <onyxcast>?");
    // The root hint likewise gives nothing for a name far from "onyxcast".
    EXPECT_EQ(cfgcheck_hint_root("icecast"), "");
}

} // namespace
