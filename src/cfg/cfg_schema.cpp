#include "cfg/cfg_schema.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cfg/cfg_document.h"
#include "cfg/cfg_fields.h"

namespace {

// The schema is built once as a tree of patterns and written in either
// syntax from it, so that the two files cannot say different things.
struct pattern {
    enum class kind : unsigned char {
        element,      // `name`, holding `children` in sequence
        ref,          // the definition `name`
        any_attribute,
        text,
        data,         // of the XML Schema type `name`, with `params`
        value,        // the token `name`, blanks around it aside
        choice,
        interleave,
        optional,
        zero_or_more,
        mixed,
    };

    kind what;
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<pattern> children;
};

pattern make(pattern::kind what, std::vector<pattern> children = {})
{
    return {.what = what, .name = {}, .params = {}, .children = std::move(children)};
}

pattern named(pattern::kind what, std::string name, std::vector<pattern> children = {})
{
    return {.what = what, .name = std::move(name), .params = {}, .children = std::move(children)};
}

pattern data(const char *type, std::vector<std::pair<std::string, std::string>> params)
{
    return {.what = pattern::kind::data, .name = type, .params = std::move(params), .children = {}};
}

struct definition {
    std::string name;
    pattern body;
};

// The definition every element of the document refers to: the client
// reads no attribute, so none is wrong.
constexpr char kAttributes[] = "attributes";

// A word in any letter case, as the model compares it (strcasecmp in the
// C locale): each letter both ways, anything else as it is.
std::string any_case(std::string_view word)
{
    std::string out;
    for (const char c : word) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0) {
            out += '[';
            out += static_cast<char>(std::toupper(u));
            out += static_cast<char>(std::tolower(u));
            out += ']';
        } else {
            if (std::string_view("\\|.-^?*+{}()[]$").find(c) != std::string_view::npos)
                out += '\\';
            out += c;
        }
    }
    return out;
}

// A fixed word: the writer's spellings, which an editor offers as it
// completes, or the same in any other letter case, which the model takes.
// The spellings are tokens, which a blank around them does not change
// (the model takes none), as a string value with a type would not be in
// the compact syntax's common converters.
pattern words(std::span<const cfg_code_name> table)
{
    std::vector<pattern> choices;
    std::string any;
    for (const cfg_code_name &word : table) {
        choices.push_back(named(pattern::kind::value, word.name));
        if (!any.empty())
            any += '|';
        any += any_case(word.name);
    }
    choices.push_back(data("string", {{"pattern", any}}));
    return make(pattern::kind::choice, std::move(choices));
}

pattern field_value(const cfg_field_info &field)
{
    switch (field.type) {
    case cfg_field_type::number:
        return data("integer", {{"minInclusive", std::to_string(field.range->min)},
                                {"maxInclusive", std::to_string(field.range->max)}});
    case cfg_field_type::word:
    case cfg_field_type::flag:
        return words(field.words);
    case cfg_field_type::text:
    case cfg_field_type::name:
    case cfg_field_type::reference:
        break;
    }
    // An empty element clears such a field; every other one refuses an
    // empty text. Bounds are in bytes, which are never fewer than the
    // characters the schema counts.
    if (field.empty_clears)
        return make(pattern::kind::text);
    std::vector<std::pair<std::string, std::string>> params = {{"minLength", "1"}};
    if (field.bound > 0)
        params.emplace_back("maxLength", std::to_string(field.bound));
    return data("string", std::move(params));
}

pattern with_attributes(std::string name, pattern content)
{
    return named(pattern::kind::element, std::move(name),
                 {named(pattern::kind::ref, kAttributes), std::move(content)});
}

// The fields of an entry or of the metadata, in any order, each at most
// once but a repeating one, with text between them passed over.
pattern fields(const cfg_section_info &section)
{
    std::vector<pattern> each;
    for (const cfg_field_info &field : section.fields) {
        each.push_back(make(field.repeats ? pattern::kind::zero_or_more : pattern::kind::optional,
                            {with_attributes(field.element, field_value(field))}));
    }
    return make(pattern::kind::mixed, {make(pattern::kind::interleave, std::move(each))});
}

struct grammar {
    pattern start;
    std::vector<definition> definitions;
};

grammar schema()
{
    grammar g;
    std::vector<pattern> sections;
    for (const cfg_section_info &section : kCfgSections) {
        sections.push_back(named(pattern::kind::ref, section.section));
        if (section.entry == nullptr) {
            g.definitions.push_back({section.section, with_attributes(section.section, fields(section))});
            continue;
        }
        g.definitions.push_back(
            {section.section,
             with_attributes(section.section,
                             make(pattern::kind::mixed,
                                  {make(pattern::kind::zero_or_more,
                                        {named(pattern::kind::ref, section.entry)})}))});
        g.definitions.push_back({section.entry, with_attributes(section.entry, fields(section))});
    }
    g.start = with_attributes(
        kCfgDocumentRoot,
        make(pattern::kind::mixed,
             {make(pattern::kind::zero_or_more, {make(pattern::kind::choice, std::move(sections))})}));
    g.definitions.push_back(
        {kAttributes, make(pattern::kind::zero_or_more, {make(pattern::kind::any_attribute)})});
    return g;
}

constexpr char kAbout[] =
    "The version-1 configuration of onyxcast, made from the client's own tables\n"
    "when it was built. A help while editing: onyxcast-cfgcheck stays the judge.\n"
    "This schema does not check that a reference names an entry, that names are\n"
    "not taken twice, that a stream exists, placeholders in commands and formats,\n"
    "blanks around numbers and names, the document's size, entities, or the\n"
    "file's mode.\n";

// The XML syntax.
class xml_writer {
  public:
    std::string write(const grammar &g)
    {
        out_ = kCfgDocumentDeclaration;
        out_ += "<!--\n";
        out_ += kAbout;
        out_ += "-->\n";
        out_ += "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\"\n"
                "         datatypeLibrary=\"http://www.w3.org/2001/XMLSchema-datatypes\">\n";
        open("start", 1);
        write(g.start, 2);
        close("start", 1);
        for (const definition &d : g.definitions) {
            indent(1);
            out_ += "<define name=\"" + escaped(d.name) + "\">\n";
            write(d.body, 2);
            close("define", 1);
        }
        out_ += "</grammar>\n";
        return std::move(out_);
    }

  private:
    void write(const pattern &p, int depth)
    {
        using kind = pattern::kind;
        switch (p.what) {
        case kind::element:
            indent(depth);
            out_ += "<element name=\"" + escaped(p.name) + "\">\n";
            children(p, depth + 1);
            close("element", depth);
            return;
        case kind::ref:
            indent(depth);
            out_ += "<ref name=\"" + escaped(p.name) + "\"/>\n";
            return;
        case kind::any_attribute:
            indent(depth);
            out_ += "<attribute><anyName/><text/></attribute>\n";
            return;
        case kind::text:
            indent(depth);
            out_ += "<text/>\n";
            return;
        case kind::data:
            indent(depth);
            out_ += "<data type=\"" + escaped(p.name) + "\">";
            for (const auto &[name, value] : p.params)
                out_ += "<param name=\"" + escaped(name) + "\">" + escaped(value) + "</param>";
            out_ += "</data>\n";
            return;
        case kind::value:
            indent(depth);
            out_ += "<value>" + escaped(p.name) + "</value>\n";
            return;
        case kind::choice:
            return wrap("choice", p, depth);
        case kind::interleave:
            return wrap("interleave", p, depth);
        case kind::optional:
            return wrap("optional", p, depth);
        case kind::zero_or_more:
            return wrap("zeroOrMore", p, depth);
        case kind::mixed:
            return wrap("mixed", p, depth);
        }
    }

    void wrap(const char *tag, const pattern &p, int depth)
    {
        open(tag, depth);
        children(p, depth + 1);
        close(tag, depth);
    }

    void children(const pattern &p, int depth)
    {
        for (const pattern &child : p.children)
            write(child, depth);
    }

    void open(const char *tag, int depth)
    {
        indent(depth);
        out_ += '<';
        out_ += tag;
        out_ += ">\n";
    }

    void close(const char *tag, int depth)
    {
        indent(depth);
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
    }

    void indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

    static std::string escaped(std::string_view text)
    {
        std::string out;
        for (const char c : text) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
            }
        }
        return out;
    }

    std::string out_;
};

// The compact syntax.
class compact_writer {
  public:
    std::string write(const grammar &g)
    {
        std::string_view about = kAbout;
        while (!about.empty()) {
            const size_t end = about.find('\n');
            out_ += "# ";
            out_ += about.substr(0, end);
            out_ += '\n';
            about.remove_prefix(end + 1);
        }
        out_ += "\ndatatypes xsd = \"http://www.w3.org/2001/XMLSchema-datatypes\"\n\n";
        out_ += "start =\n  ";
        write(g.start, 1);
        out_ += '\n';
        for (const definition &d : g.definitions) {
            out_ += '\n' + identifier(d.name) + " =\n  ";
            write(d.body, 1);
            out_ += '\n';
        }
        return std::move(out_);
    }

  private:
    void write(const pattern &p, int depth)
    {
        using kind = pattern::kind;
        switch (p.what) {
        case kind::element:
            out_ += "element " + identifier(p.name) + " {";
            list(p.children, ",", depth + 1);
            newline(depth);
            out_ += '}';
            return;
        case kind::ref:
            out_ += identifier(p.name);
            return;
        case kind::any_attribute:
            out_ += "attribute * { text }";
            return;
        case kind::text:
            out_ += "text";
            return;
        case kind::data:
            out_ += "xsd:" + p.name + " {";
            for (const auto &[name, value] : p.params)
                out_ += ' ' + name + " = " + literal(value);
            out_ += " }";
            return;
        case kind::value:
            out_ += literal(p.name);
            return;
        case kind::choice:
            out_ += '(';
            list(p.children, " |", depth + 1);
            newline(depth);
            out_ += ')';
            return;
        case kind::interleave:
            out_ += '(';
            list(p.children, " &", depth + 1);
            newline(depth);
            out_ += ')';
            return;
        case kind::optional:
            write(p.children.front(), depth);
            out_ += '?';
            return;
        case kind::zero_or_more:
            write(p.children.front(), depth);
            out_ += '*';
            return;
        case kind::mixed:
            out_ += "mixed {";
            list(p.children, "", depth + 1);
            newline(depth);
            out_ += '}';
            return;
        }
    }

    // Each on a line of its own, `separator` after all but the last.
    void list(const std::vector<pattern> &patterns, const char *separator, int depth)
    {
        for (size_t i = 0; i < patterns.size(); i++) {
            newline(depth);
            write(patterns[i], depth);
            if (i + 1 < patterns.size())
                out_ += separator;
        }
    }

    void newline(int depth)
    {
        out_ += '\n';
        out_.append(static_cast<size_t>(depth) * 2, ' ');
    }

    // A name that is a keyword of the syntax is written with a backslash.
    static std::string identifier(std::string_view name)
    {
        static constexpr std::string_view kKeywords[] = {
            "attribute", "default", "datatypes", "div",       "element",    "empty",  "external",
            "grammar",   "include", "inherit",   "list",      "mixed",      "namespace",
            "notAllowed", "parent", "prefix",    "start",     "string",     "text",   "token"};
        const bool keyword = std::find(std::begin(kKeywords), std::end(kKeywords), name) !=
                             std::end(kKeywords);
        return (keyword ? "\\" : "") + std::string(name);
    }

    // The syntax has no escape within a literal; a text that holds a
    // double quote is quoted with single ones.
    static std::string literal(std::string_view text)
    {
        const char quote = text.find('"') == std::string_view::npos ? '"' : '\'';
        return quote + std::string(text) + quote;
    }

    std::string out_;
};

} // namespace

std::string cfg_schema_text(cfg_schema_syntax syntax)
{
    const grammar g = schema();
    if (syntax == cfg_schema_syntax::compact)
        return compact_writer().write(g);
    return xml_writer().write(g);
}
