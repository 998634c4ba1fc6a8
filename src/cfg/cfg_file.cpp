/*
 * Opens a path once and fstats that same descriptor, so the mode judged belongs to the file read.
 * Two rules then turn the mode into a verdict: the checker's adds group writing and a chmod hint
 * to the client's. cfg_mode_say reports the verdict's client-rule flags.
 */
#include "cfg/cfg_file.h"

#include <cerrno>
#include <fcntl.h>

#include "cfg/cfg_messages.h"
#include "support/diag.h"

cfg_file cfg_file_open(const char *path, int flags)
{
    cfg_file file;
    file.fd = fd_guard(open(path, flags));
    struct stat st;
    // A failed open or fstat stores errno and leaves examined false, so mode stays 0.
    if (!file.fd || fstat(file.fd.get(), &st) != 0) {
        file.error = errno;
        return file;
    }
    file.examined = true;
    file.mode = st.st_mode;
    return file;
}

cfg_mode_verdict cfg_mode_client_rule(mode_t mode)
{
    cfg_mode_verdict verdict;
    verdict.world_readable = (mode & S_IROTH) != 0;
    verdict.group_readable = !verdict.world_readable && (mode & S_IRGRP) != 0;
    verdict.world_writeable = (mode & S_IWOTH) != 0;
    return verdict;
}

cfg_mode_verdict cfg_mode_checker_rule(mode_t mode)
{
    cfg_mode_verdict verdict = cfg_mode_client_rule(mode);
    verdict.group_writeable = (mode & S_IWGRP) != 0;
    // Example: 0664 matches S_IWGRP, so chmod is (0600 & 0700) | 0400 = 0600; 0640 matches none
    // and keeps 0.
    if ((mode & (S_IROTH | S_IWOTH | S_IWGRP)) != 0)
        verdict.chmod = (mode & S_IRWXU) | S_IRUSR;
    return verdict;
}

int cfg_mode_say(diag_engine &diags, const cfg_mode_verdict &verdict)
{
    if (verdict.world_readable)
        diags.raise<kCfgMsgWorldReadable>({});
    else if (verdict.group_readable)
        diags.raise<kCfgMsgGroupReadable>({});
    // Only world writing refuses the file; readability warnings still return 0.
    if (verdict.world_writeable) {
        diags.raise<kCfgMsgWorldWriteable>({});
        return -1;
    }
    return 0;
}
