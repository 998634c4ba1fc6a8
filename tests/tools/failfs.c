/*
 * A shim for LD_PRELOAD that makes the file system refuse what a test
 * cannot make it refuse otherwise, without privileges: a disk that fills up
 * under one file of several, and a file system that makes no hard links.
 *
 *   ONYX_FAIL_WRITE=N  write(2) to the N-th temporary file the process
 *                      writes to (1-based, a regular file whose name starts
 *                      with ".onyxcast-", counted by device and inode) fails
 *                      with ENOSPC, as on a full disk
 *   ONYX_FAIL_LINK=1   link(2) fails with EPERM, as where the file system
 *                      has no hard links or lets only the owner make them
 *
 * Only the calls the program makes itself are caught; the C library's own
 * writes (its streams, the system log) go past the shim. The real calls
 * are made as system calls, so that the shim needs no dlsym.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define TEMPORARY_PREFIX ".onyxcast-"

static struct {
    dev_t dev;
    ino_t ino;
} seen[16];
static unsigned long seen_count;

/* Which temporary file `fd` is, 1-based in the order first written; 0 for
 * any other descriptor. */
static unsigned long temporary_number(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char link[32];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t len = readlink(link, path, sizeof path - 1);
    if (len < 0)
        return 0;
    path[len] = '\0';
    const char *slash = strrchr(path, '/');
    const char *name = slash == NULL ? path : slash + 1;
    if (strncmp(name, TEMPORARY_PREFIX, strlen(TEMPORARY_PREFIX)) != 0)
        return 0;
    for (unsigned long i = 0; i < seen_count; i++) {
        if (seen[i].dev == st.st_dev && seen[i].ino == st.st_ino)
            return i + 1;
    }
    if (seen_count == sizeof seen / sizeof seen[0])
        return 0;
    seen[seen_count].dev = st.st_dev;
    seen[seen_count].ino = st.st_ino;
    return ++seen_count;
}

ssize_t write(int fd, const void *data, size_t size)
{
    const char *which = getenv("ONYX_FAIL_WRITE");
    if (which != NULL && *which != '\0') {
        const int saved = errno;
        const unsigned long number = temporary_number(fd);
        errno = saved;
        if (number != 0 && number == strtoul(which, NULL, 10)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return syscall(SYS_write, fd, data, size);
}

int link(const char *from, const char *to)
{
    const char *fail = getenv("ONYX_FAIL_LINK");
    if (fail != NULL && strcmp(fail, "1") == 0) {
        errno = EPERM;
        return -1;
    }
    return (int)syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0);
}
