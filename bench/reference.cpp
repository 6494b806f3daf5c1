// What the benchmark holds the measured runs against, computed here one
// byte at a time, the plain way, so that no run passes for done without
// having done its work:
//
//   reference crc FILE   the CRC of N as QUELM prints it: "HH LL"
//   reference sum FILE   the BSD checksum and 1 KiB blocks, as sum -r
//                        prints them for one file: "%05u %5llu"
//   reference floor FILE the CRC of N alone, "HH LL", read as QUELM reads
//                        a file for it, in reads of 20480 bytes into one
//                        buffer, and the rule stepped over each byte: what
//                        N costs at the least when done the plain way
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static uint16_t crc_step(uint16_t crc, unsigned char b)
{
    bool top = (crc & 0x8000) != 0;
    crc = (uint16_t)(crc << 1);
    crc = (uint16_t)((crc & 0xFF00) | ((crc + b) & 0xFF));
    if (top)
        crc ^= 0xA097;
    return crc;
}

static uint16_t sum_step(uint16_t sum, unsigned char b)
{
    sum = (uint16_t)((sum >> 1) | ((sum & 1) << 15));
    return (uint16_t)(sum + b);
}

// The read of the file and the rule's own chain, nothing else.
static int floor_crc(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    static unsigned char buffer[20480];
    uint16_t crc = 0;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; i++)
            crc = crc_step(crc, buffer[i]);
    close(fd);
    if (n < 0) {
        fprintf(stderr, "reference: cannot read %s\n", path);
        return 1;
    }
    printf("%02X %02X\n", crc >> 8, crc & 0xFF);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "floor") == 0)
        return floor_crc(argv[2]);
    if (argc != 3 || (strcmp(argv[1], "crc") != 0 && strcmp(argv[1], "sum") != 0)) {
        fprintf(stderr, "usage: reference crc|sum|floor FILE\n");
        return 2;
    }
    FILE *f = fopen(argv[2], "rb");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    static unsigned char buffer[1 << 16];
    uint16_t crc = 0, sum = 0;
    unsigned long long size = 0;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < n; i++) {
            crc = crc_step(crc, buffer[i]);
            sum = sum_step(sum, buffer[i]);
        }
        size += n;
    }
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        fprintf(stderr, "reference: cannot read %s\n", argv[2]);
        return 1;
    }
    if (argv[1][0] == 'c')
        printf("%02X %02X\n", crc >> 8, crc & 0xFF);
    else
        printf("%05u %5llu\n", (unsigned)sum, (size + 1023) / 1024);
    return 0;
}
