// The account of a migration (-r): every element of the old file on
// exactly one line, where its value went or why it did not, and never a
// value.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "cfg/cfg.h"
#include "driver/cfgmigrate_account.h"
#include "driver/cfgmigrate_convert.h"
#include "legacy/legacy_config.h"
#include "test_support.h"

namespace {

using test_support::capture_log;
using test_support::TempFile;

struct migrated {
    bool converted = false;
    std::string account;
};

// Reads and converts the version-0 file at `path` as the program does
// with -r, and returns the account it would write.
migrated migrate(const char *path)
{
    migrated out;
    capture_log([&] {
        cfg_init();
        legacy_trace trace;
        cfgmigrate_account account;
        if (legacy_config_read(path, &trace) != 0) {
            out.converted = cfgmigrate_convert(legacy_config_get(), path, &account) == 0;
            if (out.converted)
                out.account = cfgmigrate_account_text(trace, account);
            legacy_config_free(legacy_config_get());
        }
        cfg_exit();
    });
    return out;
}

migrated migrate_text(const std::string &v0)
{
    TempFile file(v0, "old.xml");
    return migrate(file.c_path());
}

std::vector<std::vector<std::string>> lines_of(const std::string &account)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(account);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (std::string::size_type tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    return lines;
}

// "LINE NAME" of every element of the file, as the XML library sees it
// without expanding entities (what an entity brings in is no element of
// the file); empty when the library cannot read it.
std::vector<std::string> elements_of(const std::string &path)
{
    std::vector<std::string> out;
    xmlDoc *doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                         XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return out;
    std::vector<const xmlNode *> todo;
    if (const xmlNode *root = xmlDocGetRootElement(doc))
        todo.push_back(root);
    while (!todo.empty()) {
        const xmlNode *node = todo.back();
        todo.pop_back();
        out.push_back(std::to_string(xmlGetLineNo(node)) + " " +
                      reinterpret_cast<const char *>(node->name));
        for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                todo.push_back(child);
        }
    }
    xmlFreeDoc(doc);
    std::sort(out.begin(), out.end());
    return out;
}

// Every element of the file, and nothing else, has one line of five
// fields; no line is about a value.
void expect_every_element_once(const std::string &path, const std::string &account)
{
    std::vector<std::string> accounted;
    for (const std::vector<std::string> &fields : lines_of(account)) {
        ASSERT_EQ(fields.size(), 5u) << path;
        accounted.push_back(fields[0] + " " + fields[1]);
    }
    std::sort(accounted.begin(), accounted.end());
    EXPECT_EQ(accounted, elements_of(path)) << path;
}

// The golden cases hold the oddest version-0 files there are: unknown and
// nested elements, elements in texts, entities, full and overfull tables.
// Each that migrates gives an account of all its elements.
TEST(CfgmigrateAccount, EveryElementOfEveryMigratedCaseOnExactlyOneLine)
{
    int migrated_cases = 0;
    for (const auto &dir : std::filesystem::directory_iterator(ONYX_CLI_CASES)) {
        const std::filesystem::path old = dir.path() / "old.xml";
        if (!std::filesystem::is_regular_file(old) || std::filesystem::file_size(old) > 1 << 20)
            continue;
        const migrated m = migrate(old.c_str());
        if (!m.converted)
            continue;
        migrated_cases++;
        expect_every_element_once(old.string(), m.account);
    }
    const std::string typical = std::string(ONYX_CLI_CASES) + "/../fixtures/v0-typical.xml";
    const migrated m = migrate(typical.c_str());
    ASSERT_TRUE(m.converted);
    expect_every_element_once(typical, m.account);
    // The cases the account's own golden cases use are among them.
    EXPECT_GE(migrated_cases, 10);
}

// What each kind of element comes to; a value is never shown.
TEST(CfgmigrateAccount, Verdicts)
{
    const migrated m = migrate_text(R"(<onyxcast>
<url>http://streamhost:/stream.ogg</url>
<sourcepassword>Pa55-word-here</sourcepassword>
<format>vorbis</format>
<filename>stdin</filename>
<shuffle></shuffle>
<playlist_program>0</playlist_program>
<svrinfogenre>Jazz<i>x<u/></i></svrinfogenre>
<Shuffle>1</Shuffle>
<reencode><enable>1</enable></reencode>
<reencode><enable>0</enable><unknown/>
<encdec><format>mp3</format><match>.mp3</match></encdec>
<encdec><format>mp3</format><match>.MP3</match><decode>madplay @T@</decode>
<encode>lame - -</encode></encdec>
<encdec><format>mp3</format><encode>lame -b 128 - -</encode></encdec>
<encdec><format>mp3</format><encode>lame -b 64 - -</encode></encdec>
</reencode>
</onyxcast>)");
    ASSERT_TRUE(m.converted);
    EXPECT_EQ(m.account.find("Pa55-word-here"), std::string::npos);
    EXPECT_EQ(m.account.find("streamhost"), std::string::npos);
    EXPECT_EQ(m.account.find("madplay"), std::string::npos);
    const std::string expected =
        "1\tonyxcast\tholds\t\tthe document's root\n"
        "2\turl\tpartly\tservers/server(default)/protocol, servers/server(default)/hostname, "
        "streams/stream(default)/mountpoint\t<url>: empty\n"
        "3\tsourcepassword\tmoved\tservers/server(default)/password\t\n"
        "4\tformat\tmoved\tstreams/stream(default)/format\t\n"
        "5\tfilename\tmoved\tintakes/intake(default)/type\t\n"
        "6\tshuffle\tunneeded\t\tno text\n"
        "7\tplaylist_program\tunneeded\t\t0 leaves version 1's own value\n"
        "8\tsvrinfogenre\tmoved\tstreams/stream(default)/stream_genre\t\n"
        "8\ti\tpassed-over\t\tpassed over <i> in <svrinfogenre>: an element in a setting's text\n"
        "8\tu\tpassed-over\t\tin <i>, which was passed over\n"
        "9\tShuffle\tpassed-over\t\tpassed over <Shuffle> in <onyxcast>: did you mean <shuffle>?\n"
        "10\treencode\tholds\t\tthe re-encoding table\n"
        "10\tenable\tdropped\t\treplaced by a later <enable>\n"
        "11\treencode\tholds\t\tthe re-encoding table\n"
        "11\tenable\tunneeded\t\t0 leaves the stream without an encoder\n"
        "11\tunknown\tpassed-over\t\tpassed over <unknown> in <reencode>\n"
        "12\tencdec\tholds\t\tan entry of the re-encoding table\n"
        "12\tformat\tdropped\t\tno <decode> or <encode> in its <encdec>\n"
        "12\tmatch\tdropped\t\tno <decode> in its <encdec>\n"
        "13\tencdec\tholds\tdecoders/decoder(MP3), encoders/encoder(MP3)\tan entry of the "
        "re-encoding table\n"
        "13\tformat\tmoved\tdecoders/decoder(MP3)/name, encoders/encoder(MP3)/name, "
        "encoders/encoder(MP3)/format\t\n"
        "13\tmatch\tmoved\tdecoders/decoder(MP3)/file_ext\t\n"
        "13\tdecode\tmoved\tdecoders/decoder(MP3)/program\t\n"
        "14\tencode\tmoved\tencoders/encoder(MP3)/program\t\n"
        // The name is taken: the encoder stays the unnamed one.
        "15\tencdec\tholds\tencoders/encoder(default)\tan entry of the re-encoding table\n"
        "15\tformat\tpartly\tencoders/encoder(default)/format\t<format> (encoder): already "
        "exists\n"
        "15\tencode\tmoved\tencoders/encoder(default)/program\t\n"
        // And so is the unnamed one.
        "16\tencdec\tholds\t\tan entry of the re-encoding table\n"
        "16\tformat\tdropped\t\t<encdec> (encoder): \"default\" already taken\n"
        "16\tencode\tdropped\t\t<encdec> (encoder): \"default\" already taken\n";
    EXPECT_EQ(m.account, expected);
}

// A decoder that fails its check takes the texts of every row it held
// with it; the stream's encoder that the table never made is dropped with
// the warning's words; what could break a line or a list is escaped.
TEST(CfgmigrateAccount, DroppedDecoderAndMissingEncoder)
{
    const migrated m = migrate_text("<onyxcast><url>http://h:8000/m</url>\n"
                                    "<sourcepassword>pw</sourcepassword>\n"
                                    "<format>mp3</format><filename>f</filename>\n"
                                    "<reencode><enable>1</enable>\n"
                                    "<encdec><format>a</format><match>.x</match>\n"
                                    "<decode>dec @T@</decode></encdec>\n"
                                    "<encdec><format>c\td,e</format><match>.x</match>\n"
                                    "<decode>dec2 @T@</decode></encdec>\n"
                                    "</reencode></onyxcast>");
    ASSERT_TRUE(m.converted);
    const std::string dropped = "\tdropped\t\t<encdec> (decoder): no file extensions registered\n";
    const std::string kept = "decoders/decoder(C\\x09D\\x2cE)";
    const std::string expected = "1\tonyxcast\tholds\t\tthe document's root\n"
                                 "1\turl\tmoved\tservers/server(default)/protocol, "
                                 "servers/server(default)/hostname, "
                                 "servers/server(default)/port, "
                                 "streams/stream(default)/mountpoint\t\n"
                                 "2\tsourcepassword\tmoved\tservers/server(default)/password\t\n"
                                 "3\tformat\tmoved\tstreams/stream(default)/format\t\n"
                                 "3\tfilename\tmoved\tintakes/intake(default)/filename\t\n"
                                 "4\treencode\tholds\t\tthe re-encoding table\n"
                                 "4\tenable\tdropped\t\tMP3 encoder not found; disabling "
                                 "reencoding\n"
                                 "5\tencdec\tholds\t\tan entry of the re-encoding table\n"
                                 "5\tformat" + dropped + "5\tmatch" + dropped + "6\tdecode" +
                                 dropped +
                                 "7\tencdec\tholds\t" + kept +
                                 "\tan entry of the re-encoding table\n"
                                 "7\tformat\tmoved\t" + kept + "/name\t\n"
                                 "7\tmatch\tmoved\t" + kept + "/file_ext\t\n"
                                 "8\tdecode\tmoved\t" + kept + "/program\t\n";
    EXPECT_EQ(m.account, expected);
}

} // namespace
