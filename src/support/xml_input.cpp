/*
 * Opens, checks and reads the inputs of an XML parse, and reports any input that cannot be read.
 * xml_report_unreadable gives strerror's words to the engine when there is one, else to the log
 * against the path. xml_prepare_fd passes fstat's mode to xml_prepare_mode, which refuses only
 * directories, as EISDIR.
 */
#include "support/xml_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "support/diag.h"
#include "support/support_messages.h"

void xml_report_unreadable(const char *path, int errnum, diag_engine *diags)
{
    if (diags != nullptr)
        diags->raise<kSupportMsgSystemError>({}, std::strerror(errnum));
    else
        diag_say<kSupportMsgSystemError>(path, 0, std::strerror(errnum));
}

bool xml_prepare_fd(int fd, const char *name, diag_engine *diags)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        xml_report_unreadable(name, errno, diags);
        return false;
    }
    return xml_prepare_mode(st.st_mode, name, diags);
}

bool xml_prepare_mode(mode_t mode, const char *name, diag_engine *diags)
{
    if (S_ISDIR(mode)) {
        xml_report_unreadable(name, EISDIR, diags);
        return false;
    }
    return true;
}

int xml_open_local_file(const char *path, diag_engine *diags)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        xml_report_unreadable(path, errno, diags);
    return fd;
}

int xml_read_memory(void *context, char *buffer, int len)
{
    auto *input = static_cast<xml_memory_input *>(context);
    // A negative len counts as zero; with 10 bytes left and len 4, four are copied and 6 remain,
    // and 0 comes back once none remain.
    const size_t n = std::min(input->left, static_cast<size_t>(len > 0 ? len : 0));
    std::memcpy(buffer, input->bytes, n);
    input->bytes += n;
    input->left -= n;
    return static_cast<int>(n);
}
