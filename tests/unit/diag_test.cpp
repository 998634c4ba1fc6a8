#include "support/diag.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "support/xml_tree.h"
#include "test_support.h"

namespace {

using test_support::capture_log;

// A catalog of the tests' own; unlocated ones show their text alone.
constexpr diag_message kError = {"test-error", LOG_LEVEL_ERROR, "error %u", false};
constexpr diag_message kWarning = {"test-warning", LOG_LEVEL_WARNING, "warning %u", false};
constexpr diag_message kNotice = {"test-notice", LOG_LEVEL_NOTICE, "notice %u", false};
constexpr diag_message kText = {"test-text", LOG_LEVEL_ERROR, "%s", false};
constexpr diag_message kLocated = {"test-located", LOG_LEVEL_ERROR, "problem with %s"};
constexpr diag_message kClosing = {"test-closing", LOG_LEVEL_ERROR, "%u warnings"};

// "error 1\n" ... "error N\n", as the log shows them.
std::string numbered(const char *word, unsigned int from, unsigned int to)
{
    std::string lines;
    for (unsigned int i = from; i <= to; i++)
        lines += std::string(word) + " " + std::to_string(i) + "\n";
    return lines;
}

TEST(Diag, UpToTheLimitEveryRecordPassesAndNothingIsAdded)
{
    std::string out = capture_log([] {
        diag_log_renderer renderer("\n");
        diag_engine messages("old.xml", renderer);
        for (unsigned int i = 1; i <= diag_engine::kShown; i++)
            EXPECT_EQ(messages.raise<kError>({}, i), 1);
        messages.finish();
        EXPECT_EQ(messages.held(), 0u);
    });
    EXPECT_EQ(out, numbered("error", 1, 100));
}

TEST(Diag, BeyondTheLimitRecordsAreCountedAndSummedUpBySeverity)
{
    struct Case {
        unsigned int errors, warnings; // errors first, then warnings
        const char *closing;
    };
    const Case cases[] = {
        {101, 0, "old.xml: 1 more error not shown\n"},
        {150, 0, "old.xml: 50 more errors not shown\n"},
        {0, 102, "old.xml: 2 more warnings not shown\n"},
        // one closing line per severity, the most severe first
        {101, 2, "old.xml: 1 more error not shown\nold.xml: 2 more warnings not shown\n"},
        {99, 2, "old.xml: 1 more warning not shown\n"},
    };
    for (const Case &c : cases) {
        unsigned int held = 0, errors = 0, warnings = 0;
        int last_passed = -1;
        std::string out = capture_log([&] {
            diag_log_renderer renderer("\n");
            diag_engine messages("old.xml", renderer);
            for (unsigned int i = 1; i <= c.errors; i++)
                last_passed = messages.raise<kError>({}, i);
            for (unsigned int i = 1; i <= c.warnings; i++)
                last_passed = messages.raise<kWarning>({}, i);
            held = messages.held();
            errors = messages.errors();
            warnings = messages.warnings();
            messages.finish();
        });
        const unsigned int shown_errors = std::min(c.errors, diag_engine::kShown);
        std::string expected = numbered("error", 1, shown_errors) +
                               numbered("warning", 1, diag_engine::kShown - shown_errors) +
                               c.closing;
        EXPECT_EQ(out, expected) << c.errors << " errors, " << c.warnings << " warnings";
        EXPECT_EQ(held, c.errors + c.warnings - diag_engine::kShown);
        EXPECT_EQ(errors, c.errors) << "totals count what was held back too";
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(last_passed, 0) << "a record held back reports that it did not pass";
    }
}

// The input's name is text, not a format, shown as a value is.
TEST(Diag, TheNameIsShownAsAValue)
{
    std::string out = capture_log([] {
        diag_log_renderer renderer("");
        diag_engine messages("my %s\n.xml", renderer);
        EXPECT_STREQ(messages.name(), "my %s\\n.xml");
        messages.raise<kLocated>({.line = 7}, "x\ny");
        for (unsigned int i = 0; i < diag_engine::kShown; i++)
            messages.raise<kWarning>({}, i);
        messages.finish();
        messages.closing<kClosing>(messages.warnings());
    });
    EXPECT_TRUE(out.starts_with("my %s\\n.xml[7]: problem with x\\ny\n")) << out;
    EXPECT_TRUE(out.ends_with("my %s\\n.xml: 1 more warning not shown\nmy %s\\n.xml: 100 warnings\n"))
        << out;
}

// Notices the verbosity hides cost no place in the limit, and neither do
// ignored warnings; errors are never ignored.
TEST(Diag, HiddenAndIgnoredRecordsCountNowhere)
{
    std::string out = capture_log([] {
        log_set_verbosity(0);
        diag_log_renderer renderer("\n");
        diag_engine messages("old.xml", renderer);
        messages.ignore({"test-warning", "test-error"});
        for (unsigned int i = 1; i <= 500; i++) {
            EXPECT_EQ(messages.raise<kNotice>({}, i), 0);
            EXPECT_EQ(messages.raise<kWarning>({}, i), 0);
        }
        EXPECT_EQ(messages.raise<kError>({}, 1u), 1);
        messages.finish();
        EXPECT_EQ(messages.held(), 0u);
        EXPECT_EQ(messages.warnings(), 0u);
    });
    EXPECT_EQ(out, "error 1\n");
}

// The log's lines with the notes a checker shows.
class noted_log final : public diag_renderer {
  public:
    void render(const diag_record &record, log_sink &out) override { lines_.render(record, out); }
    bool shows_notes() const override { return true; }

  private:
    diag_log_renderer lines_{""};
};

// A note stands or falls with its record, and costs no place.
TEST(Diag, NotesGoWithTheirRecord)
{
    std::string out = capture_log([] {
        log_set_verbosity(0);
        noted_log renderer;
        diag_engine messages("a.xml", renderer);
        messages.raise<kNotice>({}, 1u);
        messages.note("of a hidden notice");
        messages.raise<kLocated>({.line = 3}, "it");
        messages.note("first\nhint");
        messages.note(2, "at a line of its own");
        for (unsigned int i = 0; i < diag_engine::kShown; i++)
            messages.raise<kError>({}, i);
        messages.note("of a record held back");
        messages.finish();
    });
    EXPECT_TRUE(out.starts_with("a.xml[3]: problem with it\na.xml[3]: hint: first\\nhint\n"
                                "a.xml[2]: hint: at a line of its own\nerror 0\n"))
        << out;
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    EXPECT_EQ(out.find("held back"), std::string::npos) << out;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = diag_format(fmt, ap);
    va_end(ap);
    return text;
}

std::string c_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string c_format(const char *fmt, ...)
{
    char buffer[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    return buffer;
}

// Every conversion but %s comes out as printf makes it, and the arguments
// after it are read from the right place.
TEST(DiagFormat, OtherConversionsAsPrintfMakesThem)
{
    EXPECT_EQ(format("%s[%ld]: %u %d %zu %lld %c %x %% %5s|%-4s|%.2s %3.1f %s", "p", 12L, 7u, -3,
                     size_t{42}, -9LL, 'z', 255u, "ab", "c", "xyz", 2.25, "end"),
              c_format("%s[%ld]: %u %d %zu %lld %c %x %% %5s|%-4s|%.2s %3.1f %s", "p", 12L, 7u, -3,
                       size_t{42}, -9LL, 'z', 255u, "ab", "c", "xyz", 2.25, "end"));
    EXPECT_EQ(format("%*d|%-*d|%.*s|%s", 4, 1, 3, 2, 1, "xy", "z"),
              c_format("%*d|%-*d|%.*s|%s", 4, 1, 3, 2, 1, "xy", "z"));
}

TEST(DiagFormat, ControlCharactersInValuesAreEscaped)
{
    EXPECT_EQ(format("%s: %s", "a.xml", "x\nonyxcast-cfgcheck[1]: a.xml: configuration accepted"),
              "a.xml: x\\nonyxcast-cfgcheck[1]: a.xml: configuration accepted");
    EXPECT_EQ(format("%s", "tab\there\r\x01\x1f\x7f end"), "tab\\there\\r\\x01\\x1f\\x7f end");
    // The format's own line end stays: version-0 messages carry one.
    EXPECT_EQ(format("%s: Error\n", "old.xml"), "old.xml: Error\n");
    // Bytes of other characters pass as they are.
    EXPECT_EQ(format("%s", "caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(DiagFormat, LongValuesAreCutToTheirStart)
{
    const std::string at_limit(diag_engine::kValueMax, 'a');
    EXPECT_EQ(format("v: %s", at_limit.c_str()), "v: " + at_limit);
    const std::string over = std::string(diag_engine::kValueMax, 'b') + "c";
    EXPECT_EQ(format("v: %s!", over.c_str()), "v: " + std::string(64, 'b') + "...!");
    // The cut falls where a character starts.
    const std::string wide = std::string(63, 'd') + "\xC3\xA9" + std::string(5000, 'e');
    EXPECT_EQ(format("%s", wide.c_str()), std::string(63, 'd') + "...");
    // What is cut is escaped too.
    const std::string broken = "\n" + std::string(5000, 'f');
    EXPECT_EQ(format("%s", broken.c_str()), "\\n" + std::string(63, 'f') + "...");
}

// The format check a raise gets when the program is built.
static_assert(diag_detail::fits<const char *, long>("%s[%ld]"));
static_assert(!diag_detail::fits<const char *>("%s %s"));
static_assert(!diag_detail::fits<int>("%s"));
static_assert(diag_detail::fits<unsigned long long, long long>("%llu %lld"));

// While an engine lives it is the log's sink: whatever else is logged, a
// notice of the model say, takes its limit and its escaping; gone, the
// log is as it was.
TEST(Diag, WhileAliveEveryMessageTakesTheEngine)
{
    std::string out = capture_log(
        [] {
            {
                diag_log_renderer renderer("");
                diag_engine messages("a.xml", renderer);
                for (unsigned int i = 0; i < diag_engine::kShown; i++)
                    log_notice("%s: n", "x\ny");
                EXPECT_EQ(log_notice("held"), 0);
                EXPECT_EQ(log_alert("%s", "last words"), 1) << "alerts are never held";
                messages.finish();
            }
            EXPECT_EQ(log_notice("%s", "after\n"), 1);
        },
        1);
    EXPECT_TRUE(out.starts_with("x\\ny: n\n")) << out;
    EXPECT_TRUE(out.ends_with("x\\ny: n\nlast words\na.xml: 1 more notice not shown\nafter\n"))
        << out;
}

// The XML library's reports keep their words, one line each without the
// line of input they would quote, and count against the limit like any
// record; their column is kept for the renderings that show one.
TEST(Diag, TheLibrarysReportsShareTheLimit)
{
    std::string doc = "<r>\n";
    for (int i = 0; i < 150; i++)
        doc += "<a:b/>\n";
    doc += "</r>\n";
    test_support::TempFile file(doc, "ns.xml");
    std::string out = capture_log([&] {
        diag_log_renderer renderer("");
        diag_engine messages(file.c_path(), renderer);
        xml_tree_ptr parsed = xml_tree_parse_local_file(file.c_path(), &messages);
        EXPECT_TRUE(parsed);
        messages.finish();
        EXPECT_EQ(messages.errors(), 0u) << "the library's reports are not the caller's errors";
    });
    std::string expected;
    for (int line = 2; line < 102; line++)
        expected += file.path() + ":" + std::to_string(line) +
                    ": namespace error : Namespace prefix a on b is not defined\n";
    expected += file.path() + ": 50 more errors not shown\n";
    EXPECT_EQ(out, expected);
}

// A caller that holds the reader's records puts its own in their places
// among them, and the limit and the closing lines come out as if every
// record had been raised in that order; a reader's finish() while the
// caller holds leaves the summing up to the caller.
TEST(Diag, HeldRecordsComeOutInTheirPlacesAmongTheCallersOwn)
{
    const std::string out = capture_log([] {
        diag_log_renderer renderer("");
        diag_engine messages("old.xml", renderer);
        messages.hold();
        messages.raise<kText>({}, "reader 1");
        EXPECT_EQ(messages.position(), 1u);
        messages.raise<kText>({}, "reader 2");
        log_library(LOG_LEVEL_ERROR, "library 3");
        messages.finish();
        messages.closing<kClosing>(4u);
        EXPECT_EQ(messages.position(), 4u);
        messages.release(1);
        EXPECT_EQ(messages.raise<kText>({}, "mine after 1"), 1);
        messages.release(3);
        messages.raise<kText>({}, "mine after 3");
        messages.finish();
        EXPECT_EQ(messages.errors(), 4u);
    });
    EXPECT_EQ(out, "reader 1\nmine after 1\nreader 2\nlibrary 3\nmine after 3\nold.xml: 4 warnings\n");
}

TEST(Diag, HeldRecordsCountToTheLimitWhereTheyComeOut)
{
    const std::string out = capture_log([] {
        diag_log_renderer renderer("\n");
        diag_engine messages("old.xml", renderer);
        messages.hold();
        for (unsigned int i = 1; i <= 150; i++)
            messages.raise<kError>({}, i);
        messages.release(50);
        for (unsigned int i = 1; i <= 60; i++)
            EXPECT_EQ(messages.raise<kWarning>({}, i), i <= 50 ? 1 : 0) << i;
        messages.release();
        EXPECT_EQ(messages.held(), 110u);
        messages.finish();
    });
    EXPECT_EQ(out, numbered("error", 1, 50) + numbered("warning", 1, 50) +
                       "old.xml: 100 more errors not shown\nold.xml: 10 more warnings not shown\n");
}

} // namespace
