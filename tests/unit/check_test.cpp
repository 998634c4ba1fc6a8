#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "cfg/cfg_encoder.h"
#include "support/log.h"

namespace {

// Keeps every message back, as a diagnostics engine may while it reads.
class holding_sink final : public log_sink {
  public:
    int message(int, const char *, va_list) override { return 0; }
    void library(int, const char *) override {}
};

holding_sink holding;

// A failed check of the client's library, whatever log its caller opened,
// or none: standard error holds its report once, whole, in assert(3)'s
// form, and the process ends by SIGABRT.
TEST(CheckDeathTest, AFailedCheckReportsOnceOnStandardErrorInEveryLogState)
{
    const std::string report = std::string(program_invocation_short_name) +
                               ": cfg_encoder:[0-9]+: cfg_encoder_set_format: Assertion "
                               "`CFG_STREAM_MIN <= fmt && CFG_STREAM_MAX >= fmt' failed\\.\n";
    struct Case {
        const char *state;
        void (*open)();
    };
    const Case cases[] = {
        {"log not opened", [] {}},
        // The system log copies its records to standard error itself.
        {"system log", [] { log_init("onyx-test"); }},
        {"standard error alone", [] { log_init_stderr("onyx-test"); }},
        {"system log, sink holding everything back",
         [] {
             log_init("onyx-test");
             log_set_sink(&holding);
         }},
        {"standard error alone, sink holding everything back",
         [] {
             log_init_stderr("onyx-test");
             log_set_sink(&holding);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EXIT(
            {
                c.open();
                cfg_encoder_list list = cfg_encoder_list_create();
                cfg_encoder_set_format(cfg_encoder_list_get(list, "default"), CFG_STREAM_MAX + 1);
            },
            testing::KilledBySignal(SIGABRT), testing::MatchesRegex(report));
    }
}

} // namespace
