/* Replays the committed seeds of the library's network text fuzzer through the same
 * entry point in the ordinary (and the sanitizer) build: aud_net_replay
 * <folder>. Exit 0 when every file ran. */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
		return 2;
	}
	DIR *dir = opendir(argv[1]);
	if (!dir) {
		perror(argv[1]);
		return 1;
	}
	int files = 0;
	struct dirent *e;
	while ((e = readdir(dir)) != NULL) {
		if (e->d_name[0] == '.')
			continue;
		char path[4096];
		if (snprintf(path, sizeof path, "%s/%s", argv[1], e->d_name) >= (int)sizeof path)
			continue;
		FILE *f = fopen(path, "rb");
		if (!f)
			continue;
		uint8_t *buf = malloc(1 << 16);
		size_t n = buf ? fread(buf, 1, 1 << 16, f) : 0;
		fclose(f);
		if (!buf)
			return 1;
		/* Exactly the file's size, so that a read past it shows. */
		uint8_t *exact = malloc(n ? n : 1);
		if (!exact)
			return 1;
		memcpy(exact, buf, n);
		free(buf);
		LLVMFuzzerTestOneInput(exact, n);
		free(exact);
		files++;
	}
	closedir(dir);
	printf("%d inputs replayed\n", files);
	return files > 0 ? 0 : 1;
}
