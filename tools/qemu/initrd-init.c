// First process of the test guest's initrd: loads the modules listed in /modules, mounts the
// root disk and hands over to /sbin/tolvane-init there. Debian's initramfs would do the same
// with udev and shell scripts, which costs about ten seconds under an emulated CPU.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void Say(const char *pszText, const char *pszName)
{
    dprintf(2, "initrd: %s%s\n", pszText, pszName);
}

static void LoadModules(void)
{
    FILE *pList = fopen("/modules", "r");
    char szLine[256];
    while (pList && fgets(szLine, sizeof szLine, pList)) {
        szLine[strcspn(szLine, "\n")] = 0;
        int fd = open(szLine, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0)
            Say("cannot load ", szLine);
        if (fd >= 0)
            close(fd);
    }
    if (pList)
        fclose(pList);
}

int main(void)
{
    mount("devtmpfs", "/dev", "devtmpfs", 0, NULL);
    LoadModules();
    // hvc0 exists only now that virtio_console is loaded; the next init inherits it.
    int fdConsole = open("/dev/console", O_RDWR);
    if (fdConsole >= 0) {
        dup2(fdConsole, 0);
        dup2(fdConsole, 1);
        dup2(fdConsole, 2);
        if (fdConsole > 2)
            close(fdConsole);
    }
    mkdir("/root", 0755);
    // virtio_blk probes the disk asynchronously: give it up to five seconds.
    int bMounted = 0;
    for (int i = 0; i < 500 && !bMounted; ++i) {
        bMounted = mount("/dev/vda", "/root", "ext4", 0, NULL) == 0;
        if (!bMounted)
            usleep(10000);
    }
    if (!bMounted || chdir("/root") != 0) {
        Say("no root disk", "");
        return 1;
    }
    mount("/dev", "/root/dev", NULL, MS_MOVE, NULL);
    if (mount(".", "/", NULL, MS_MOVE, NULL) != 0 || chroot(".") != 0 || chdir("/") != 0) {
        Say("cannot switch to the root disk", "");
        return 1;
    }
    execl("/sbin/tolvane-init", "/sbin/tolvane-init", (char *)NULL);
    Say("cannot start /sbin/tolvane-init", "");
    return 1;
}
