// Every document a program printed in a successful golden case must read
// back into the model and be written again byte for byte: whatever the
// writer says, the reader must understand the same way. It must also pass
// the checker: a migrated document never has entries that merge or
// references that name nothing, and what the checker prints is the form
// it prints again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "cfg/cfg.h"
#include "cfg/cfg_reader.h"
#include "cfg/cfg_writer.h"
#include "driver/cfgcheck.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The migration's header is ten lines, the checker's the XML declaration
// alone; the document follows.
std::string document_part(const std::string &output, int header_lines)
{
    size_t at = 0;
    for (int line = 0; line < header_lines && at != std::string::npos; line++)
        at = output.find('\n', at) + 1;
    return output.substr(at);
}

// Whether the checker's command line asks for the effective configuration:
// -a in a group of letters or --all, before the operands.
bool asks_in_force(const fs::path &args_file)
{
    std::ifstream in(args_file);
    bool argument_next = false;
    for (std::string arg; std::getline(in, arg);) {
        if (argument_next) {
            argument_next = false;
            continue;
        }
        if (arg == "--all")
            return true;
        if (arg == "--" || arg.size() < 2 || arg[0] != '-')
            return false;
        if (arg[1] == '-') {
            argument_next = arg.find('=') == std::string::npos &&
                            (arg == "--format" || arg == "--name" || arg == "--ignore");
            continue;
        }
        for (size_t i = 1; i < arg.size(); i++) {
            if (arg[i] == 'a')
                return true;
            // The letters that take an argument take the rest, or the next.
            if (arg[i] == 'f' || arg[i] == 'n') {
                argument_next = i + 1 == arg.size();
                break;
            }
        }
    }
    return false;
}

std::string write_active(bool in_force = false)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buffer, &size);
    if (in_force)
        cfg_document_write_in_force(mem, false);
    else
        cfg_document_write(mem);
    std::fclose(mem);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(CliRoundTrip, EverySuccessfulGoldenDocumentReadsBackUnchanged)
{
    int checked = 0;
    int checked_printed = 0;
    int checked_in_force = 0;
    for (const auto &entry : fs::directory_iterator(ONYX_CLI_CASES)) {
        const fs::path dir = entry.path();
        if (fs::exists(dir / "expected.status") || !fs::exists(dir / "expected.stdout"))
            continue;
        std::string output = slurp(dir / "expected.stdout");
        if (output.rfind("<?xml", 0) != 0)
            continue;
        SCOPED_TRACE(dir.filename().string());
        const bool checker = fs::exists(dir / "program") &&
                             slurp(dir / "program") == "onyxcast-cfgcheck\n";
        // The effective configuration is its own form: read back, it is
        // printed again as it was.
        const bool in_force = checker && asks_in_force(dir / "args");

        test_support::TempFile file(output, "new.xml");
        chmod(file.c_path(), 0600);
        cfg_init();
        int result = -1;
        std::string messages =
            test_support::capture_log([&] { result = cfg_document_read(file.c_path()); });
        EXPECT_EQ(result, 0) << messages;
        EXPECT_EQ(messages, "");
        EXPECT_EQ(write_active(in_force), document_part(output, checker ? 1 : 10));

        messages = test_support::capture_log([&] { result = cfgcheck_file(file.c_path()); });
        EXPECT_EQ(result, 0) << messages;
        // A host name no host has is carried over with a warning, which
        // the checker gives again in the same words; nothing else.
        const fs::path said = dir / "expected.stderr";
        const bool odd_host =
            fs::exists(said) && slurp(said).find(": host name \"") != std::string::npos;
        if (odd_host)
            EXPECT_NE(messages.find(": warning: server (default): <hostname> \""),
                      std::string::npos)
                << messages;
        else
            EXPECT_EQ(messages, "");
        if (checker) {
            EXPECT_EQ(kCfgDocumentDeclaration + write_active(in_force), output);
            checked_printed++;
            checked_in_force += in_force ? 1 : 0;
        }
        cfg_exit();
        checked++;
    }
    EXPECT_GE(checked, 10) << "the golden cases should hold many successful migrations";
    EXPECT_GE(checked_printed, 2) << "the golden cases should hold printed checked files";
    EXPECT_GE(checked_in_force, 2) << "the golden cases should hold effective configurations";
}

} // namespace
