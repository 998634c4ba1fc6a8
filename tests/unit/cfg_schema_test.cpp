// The schema against the checker: whatever the checker accepts, the schema
// takes, field by field of the registry and value by value at the edges of
// what each setter takes; and what the schema can tell is wrong (a number
// out of range, a word no table has, an empty or over-long text, a
// misspelt element), it refuses as the checker does.
#include "cfg/cfg_schema.h"

#include <initializer_list>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cfg/cfg.h"
#include "cfg/cfg_fields.h"
#include "driver/cfgcheck.h"
#include "schema_validation.h"
#include "test_support.h"

namespace {

using test_support::TempFile;

// One judgment of a document: `checker` is true when `cfgcheck_file` returns 0, `schema` is true
// when the schema validates the same text, and `why` holds the schema's explanation, which is
// printed only when a check fails.
struct verdicts {
    bool checker;
    bool schema;
    std::string why;
};

class CfgSchema : public testing::Test {
  protected:
    // What the checker and the schema say of `xml`.
    verdicts judge(const std::string &xml)
    {
        // Each judgment writes the XML to its own temporary file and sets its mode to owner read
        // and write before the checker opens it by path.
        TempFile file(xml);
        chmod(file.c_path(), 0600);
        // The store is set up and torn down around every check, so no judgment sees entries left
        // over from an earlier one.
        cfg_init();
        // The checker's JSON report goes to an anonymous temporary file that is closed unread;
        // only the return code counts as the verdict.
        std::FILE *out = std::tmpfile();
        cfgcheck_options options;
        options.format = cfgcheck_format::json;
        options.out = out;
        const bool accepted = cfgcheck_file(file.c_path(), options) == 0;
        std::fclose(out);
        cfg_exit();
        // The schema reads the same text from memory after the store is gone, so its verdict does
        // not depend on the checker's state.
        const bool valid = schema_.valid_memory(xml.data(), xml.size());
        return {accepted, valid, schema_.why()};
    }

    // The XML syntax of the schema is compiled once for each fixture instance and reused by every
    // judgment in that test.
    schema_validation schema_{cfg_schema_text(cfg_schema_syntax::xml)};
};

// One entry of each kind and the metadata section, which the checker
// accepts; a probe replaces or adds one setting.
using settings = std::vector<std::pair<std::string, std::string>>;
// Each call builds a fresh map, so a probe can change its copy without affecting later probes; the
// checker accepts this base as it stands.
std::map<std::string, settings> base()
{
    return {
        {"server", {{"name", "main"}, {"hostname", "h.example"}, {"password", "p"}}},
        {"stream",
         {{"name", "s"}, {"mountpoint", "/m"}, {"server", "main"}, {"intake", "i"}, {"format", "Ogg"}}},
        {"intake", {{"name", "i"}, {"type", "stdin"}}},
        {"decoder", {{"name", "d"}, {"program", "dec -o - @T@"}, {"file_ext", ".ogg"}}},
        {"encoder", {{"name", "e"}, {"format", "Ogg"}, {"program", "enc"}}},
        {"metadata", {}},
    };
}

// Sections are written in the registry's order; a section with an entry type wraps its settings in
// one entry element, and a section without one (metadata) holds them directly. For example, the
// server section becomes
// `<servers><server><name>main</name><hostname>h.example</hostname><password>p</password></server></servers>`.
// `entries.at` throws if `base` lacks a key for any section's holder.
std::string document(const std::map<std::string, settings> &entries)
{
    std::string xml = "<onyxcast>\n";
    for (const cfg_section_info &section : kCfgSections) {
        const char *holder = section.entry != nullptr ? section.entry : section.section;
        xml += "<" + std::string(section.section) + ">";
        if (section.entry != nullptr)
            xml += "<" + std::string(section.entry) + ">";
        for (const auto &[element, value] : entries.at(holder))
            xml += "<" + element + ">" + value + "</" + element + ">";
        if (section.entry != nullptr)
            xml += "</" + std::string(section.entry) + ">";
        xml += "</" + std::string(section.section) + ">\n";
    }
    return xml + "</onyxcast>\n";
}

struct probe {
    std::string value;
    // The schema can tell the value is wrong, and refuses it.
    bool refused;
};

// The cast to unsigned char keeps `toupper` defined for bytes above 127.
std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Values tried for one field; only those marked refused must be refused by both the checker and
// the schema, while the rest just must not be refused by the schema when the checker takes them.
// An empty value is refused unless the field treats empty as clearing it.
std::vector<probe> probes(const cfg_field_info &field)
{
    std::vector<probe> p = {{"", !field.empty_clears}, {" ", false}, {"x", false}};
    switch (field.type) {
    case cfg_field_type::number: {
        const long long min = field.range->min;
        // Number probes: both range ends are expected to be taken even with surrounding spaces, a
        // plus sign or leading zeros, while one past either end, hex, exponent form and trailing
        // letters are refused. For a range of 1 to 10, "0" and "11" are refused, and " 1" and
        // "0010" are taken.
        const long long max = field.range->max;
        for (const std::string &v : {std::to_string(min), std::to_string(max), " " + std::to_string(min),
                                     std::to_string(max) + " ", "+" + std::to_string(max),
                                     "00" + std::to_string(max)})
            p.push_back({v, false});
        for (const std::string &v : {std::to_string(min - 1), std::to_string(max + 1),
                                     std::string("0x10"), std::string("1e3"), std::string("12abc")})
            p.push_back({v, true});
        p[2].refused = true; // "x"
        break;
    }
    // Word and flag probes try each table word as written, in upper case, in lower case and with a
    // leading space; a word found in no table is refused.
    case cfg_field_type::word:
    case cfg_field_type::flag:
        for (const cfg_code_name &word : field.words) {
            p.push_back({word.name, false});
            p.push_back({upper(word.name), false});
            p.push_back({lower(word.name), false});
            p.push_back({" " + std::string(word.name), false});
        }
        p.push_back({"nonsense", true});
        p[2].refused = true; // "x"
        break;
    case cfg_field_type::text:
    case cfg_field_type::name:
    case cfg_field_type::reference:
        // A bounded text is taken at exactly `bound` characters and refused at one more. The
        // string of `bound` two-byte "é" characters must still be taken, so the bound counts
        // characters rather than bytes: a bound of 3 allows these 6 bytes.
        if (field.bound > 0) {
            p.push_back({std::string(field.bound, 'x'), false});
            p.push_back({std::string(field.bound + 1, 'x'), true});
            std::string wide;
            for (size_t i = 0; i < field.bound; i++)
                wide += "\xc3\xa9";
            p.push_back({wide, false});
        }
        // These match the names of the base entries, so a reference field set to one of them
        // points at an entry that exists.
        for (const char *name : {"main", "MAIN", "i", "e", "d", "s"})
            p.push_back({name, false});
        break;
    }
    return p;
}

TEST_F(CfgSchema, TakesWhatTheCheckerAcceptsFieldByField)
{
    // The unmodified base document must pass both checks first; otherwise every probe below would
    // fail for the same reason.
    const verdicts plain = judge(document(base()));
    ASSERT_TRUE(plain.checker);
    ASSERT_TRUE(plain.schema) << plain.why;
    unsigned int accepted = 0;
    for (const cfg_section_info &section : kCfgSections) {
        const std::string holder = section.entry != nullptr ? section.entry : section.section;
        for (const cfg_field_info &field : section.fields) {
            for (const probe &p : probes(field)) {
                auto entries = base();
                settings &s = entries.at(holder);
                // Any existing setting of the probed element is removed before the probe is
                // appended, so the element appears exactly once.
                std::erase_if(s, [&](const auto &setting) { return setting.first == field.element; });
                s.emplace_back(field.element, p.value);
                const std::string xml = document(entries);
                const verdicts v = judge(xml);
                EXPECT_TRUE(!v.checker || v.schema) << "the schema refuses what the checker accepts:\n"
                                                    << xml << v.why;
                if (p.refused) {
                    EXPECT_FALSE(v.schema || v.checker) << "taken:\n" << xml;
                }
                // Counting the accepted probes guards against a test that passes only because the
                // checker refuses everything.
                accepted += v.checker ? 1 : 0;
            }
        }
    }
    // The probes reach what the checker takes, not only what it refuses.
    EXPECT_GT(accepted, 100u);
}

// The document's shape: what the client reads in any order, as often as
// wanted, beside what it takes no notice of; and what it never reads as
// written, which the checker refuses and the schema too.
TEST_F(CfgSchema, TakesTheShapesTheCheckerAccepts)
{
    // The base document with each pair's first text, at its first place,
    // made the second.
    const auto replaced = [](std::initializer_list<std::pair<std::string, std::string>> edits) {
        // Each edit replaces the first occurrence of its text only; if the text is missing, `find`
        // returns npos and `replace` throws `std::out_of_range`.
        std::string xml = document(base());
        for (const auto &[from, to] : edits)
            xml.replace(xml.find(from), from.size(), to);
        return xml;
    };
    // For a refused case both the checker and the schema must refuse it; for any other case the
    // checker must accept it and the schema must then accept it too.
    const struct {
        const char *what;
        std::string xml;
        bool refused;
    } cases[] = {
        {"sections in another order, and repeated",
         replaced({{"<onyxcast>\n", "<onyxcast>\n<metadata/><streams/><servers/>"}}), false},
        {"attributes anywhere",
         replaced({{"<server><name>main</name>",
                    "<server a='1'><name xml:lang='en' b='2'>main</name>"}}),
         false},
        {"text between elements", replaced({{"<servers><server>", "<servers>text<server>"}}), false},
        {"comments and a processing instruction in a value",
         replaced({{"<name>main</name>", "<name>ma<!-- c -->in<?pi x?></name>"}}), false},
        {"a value in a CDATA section",
         replaced({{"<name>main</name>", "<name><![CDATA[main]]></name>"}}), false},
        {"an internal entity",
         "<!DOCTYPE onyxcast [<!ENTITY m 'main'>]>\n" +
             replaced({{"<name>main</name>", "<name>&m;</name>"}}),
         false},
        {"a repeating setting twice",
         replaced({{"<file_ext>.ogg</file_ext>", "<file_ext>.ogg</file_ext><file_ext>.oga</file_ext>"}}),
         false},
        {"a setting given twice",
         replaced({{"<name>main</name>", "<name>main</name><name>main</name>"}}), true},
        {"a misspelt setting",
         replaced({{"<hostname>h.example</hostname>", "<hostnme>h.example</hostnme>"}}), true},
        {"a misspelt entry", replaced({{"<server><name>", "<sever><name>"}, {"</server>", "</sever>"}}),
         true},
        {"a section in capitals", replaced({{"<servers>", "<Servers>"}, {"</servers>", "</Servers>"}}),
         true},
        {"a root in capitals",
         replaced({{"<onyxcast>", "<ONYXCAST>"}, {"</onyxcast>", "</ONYXCAST>"}}), true},
        {"an element in a namespace",
         replaced({{"<name>main</name>", "<o:name xmlns:o='urn:x'>main</o:name>"}}), true},
        {"a root in a namespace", replaced({{"<onyxcast>", "<onyxcast xmlns='urn:x'>"}}), true},
        {"an element in a value", replaced({{"<name>main</name>", "<name>ma<b>in</b></name>"}}),
         true},
    };
    for (const auto &c : cases) {
        const verdicts v = judge(c.xml);
        EXPECT_TRUE(!v.checker || v.schema) << c.what << ": the schema refuses:\n" << c.xml << v.why;
        if (c.refused) {
            EXPECT_FALSE(v.checker || v.schema) << c.what << ": taken:\n" << c.xml;
        } else {
            EXPECT_TRUE(v.checker) << c.what << ": the checker refuses:\n" << c.xml;
        }
    }
}

// Each syntax names every section, entry and field of the registry.
TEST_F(CfgSchema, BothSyntaxesNameEveryElement)
{
    // Each name is searched for as a literal declaration, `<element name="x">` in the XML syntax
    // and `element x {` in the compact one, so a name that appears only inside another pattern
    // does not count.
    const std::string xml = cfg_schema_text(cfg_schema_syntax::xml);
    const std::string compact = cfg_schema_text(cfg_schema_syntax::compact);
    for (const cfg_section_info &section : kCfgSections) {
        std::vector<std::string> names = {section.section};
        if (section.entry != nullptr)
            names.emplace_back(section.entry);
        for (const cfg_field_info &field : section.fields)
            names.emplace_back(field.element);
        for (const std::string &name : names) {
            EXPECT_NE(xml.find("<element name=\"" + name + "\">"), std::string::npos) << name;
            EXPECT_NE(compact.find("element " + name + " {"), std::string::npos) << name;
        }
    }
}

} // namespace
