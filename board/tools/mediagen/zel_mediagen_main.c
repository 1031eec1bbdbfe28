/* zel-mediagen DIR: writes the player's test clips into DIR. */
#include <stdio.h>
#include <sys/stat.h>

#include "zel_mediagen.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    mkdir(argv[1], 0755);
    return zel_media_write_set(argv[1]) == 0 ? 0 : 1;
}
