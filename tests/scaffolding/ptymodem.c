/* Test scaffolding only, never shipped: preloaded into a program under test that talks to a
   pseudo-terminal as if it were a serial port. A pty has no modem lines, and some programs
   close the port when reading them fails (the terminals of bench/compare); Wine's serial
   layer polls them inside every WaitCommEvent and ends the wait when that fails, so a
   Windows program under Wine gets no receive events without this. Reads of the lines on a
   pty report DTR, RTS, CTS, DSR and CD up; setting them is accepted and ignored. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

static int is_pty(int fd)
{
    struct stat st;
    /* Unix98 pty slaves use majors 136..143. */
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real_ioctl)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    const int result = real_ioctl(fd, request, arg);
    if (result != -1 || (errno != ENOTTY && errno != EINVAL) || !is_pty(fd))
        return result;
    switch (request) {
    case TIOCMGET:
        *(int *)arg = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
        return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        return 0;
    default:
        return result;
    }
}
