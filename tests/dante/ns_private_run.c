/* ns_private_run NAMESPACE PROGRAM [ARGUMENT...]
 *
 * Runs PROGRAM with its arguments inside the network namespace NAMESPACE
 * (one a test made with "ip netns add", so /run/netns/NAMESPACE), in a mount
 * namespace of its own whose /run is an empty tmpfs with /run/avahi-daemon
 * in it. A daemon started this way (avahi-daemon: pid file and socket under
 * /run) meets neither the machine's daemon nor a second test daemon in
 * another namespace. The program replaces this one (same process), so the
 * test's QProcess signals the daemon itself. No shell is involved: the
 * arguments reach the program as given.
 *
 * Every failure prints one line to standard error and exits non-zero:
 * 2 for a wrong call, 1 for a failed step. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const k_self = "ns_private_run";

static int failed(const char *step, const char *what)
{
	const int e = errno;
	fprintf(stderr, "%s: %s %s: %s\n", k_self, step, what, strerror(e));
	return 1;
}

/* A namespace name becomes a path under /run/netns: only a plain file name
   of letters, digits, '_', '.' and '-' is taken, never "." or "..". */
static int name_is_plain(const char *name)
{
	size_t n = strlen(name);
	if (n == 0 || n > NAME_MAX || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return 0;
	for (size_t i = 0; i < n; i++) {
		const char c = name[i];
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
		      c == '.' || c == '-'))
			return 0;
	}
	return 1;
}

int main(int argc, char **argv)
{
	char path[sizeof "/run/netns/" + NAME_MAX];
	int fd;
	if (argc < 3 || argv[2][0] == '\0') {
		fprintf(stderr, "usage: %s NAMESPACE PROGRAM [ARGUMENT...]\n", k_self);
		return 2;
	}
	if (!name_is_plain(argv[1])) {
		fprintf(stderr, "%s: refused namespace name \"%s\" (letters, digits, '_', '.' and '-' only)\n", k_self,
		        argv[1]);
		return 2;
	}
	snprintf(path, sizeof path, "/run/netns/%s", argv[1]);

	/* The namespace file is opened before /run is covered. */
	fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return failed("open", path);
	if (setns(fd, CLONE_NEWNET) != 0) {
		failed("setns", path);
		close(fd);
		return 1;
	}
	close(fd);

	if (unshare(CLONE_NEWNS) != 0)
		return failed("unshare", "mount namespace");
	/* Without this, the tmpfs below would show through to the machine's
	   mount namespace where / is shared. */
	if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
		return failed("make private", "/");
	if (mount(k_self, "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
		return failed("mount tmpfs on", "/run");
	if (mkdir("/run/avahi-daemon", 0755) != 0 && errno != EEXIST)
		return failed("mkdir", "/run/avahi-daemon");

	execvp(argv[2], argv + 2);
	return failed("exec", argv[2]);
}
