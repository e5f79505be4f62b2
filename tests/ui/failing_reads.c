/* Loaded into a tool (LD_PRELOAD): the reads of one file fail from its half
 * on, as those of a file on a share whose server went away, or on a medium
 * pulled out, do mid-file. FAILING_READS_OF is a text of that file's path,
 * FAILING_READS_ERRNO the error number the reads fail with. Every other read
 * passes untouched. Built without the sanitizers: the tool it is loaded into
 * has no runtime for them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int ReadsFail(int Fd, size_t Count) {
    const char* Marker = getenv("FAILING_READS_OF");
    if (!Marker || !*Marker) return 0;
    char Link[64], Path[4096];
    snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
    const ssize_t Length = readlink(Link, Path, sizeof Path - 1);
    if (Length <= 0) return 0;
    Path[Length] = '\0';
    if (!strstr(Path, Marker)) return 0;
    struct stat St;
    if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) return 0;
    const off_t At = lseek(Fd, 0, SEEK_CUR);
    return At >= 0 && At + (off_t)Count > St.st_size / 2;
}

ssize_t read(int Fd, void* Buffer, size_t Count) {
    static ssize_t (*Real)(int, void*, size_t);
    if (!Real) Real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    if (ReadsFail(Fd, Count)) {
        const char* Number = getenv("FAILING_READS_ERRNO");
        errno = Number ? atoi(Number) : EIO;
        return -1;
    }
    return Real(Fd, Buffer, Count);
}
