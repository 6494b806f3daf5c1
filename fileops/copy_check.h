// What a verified copy holds the copy's bytes against the source's by,
// fed with the bytes read and with the zeros of holes passed unread.
//
// The program's CRC, which N shows too, cannot tell zero bytes at the
// start of a file from none (they leave it at 0) and lets one change in
// 65,536 through, so a 64-bit hash and the byte count go with it.  The
// CRC takes every byte; a run of zeros moves it in a few steps, since a
// zero byte only shifts it.  The hash takes every block of CHECK_BLOCK
// bytes (at a multiple of that size from the start) that holds a byte
// other than zero, its offset first, and no block of zeros: so the zeros
// of a hole cost nothing to take, whether they were read or passed, and
// two files give the same hash when they hold the same bytes, however
// their holes lie and whatever pieces they were read in.  With the count,
// the offsets and blocks hashed stand for exactly one file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dosio/dosio.h"
#include "inspect/xxh64.h"

enum { CHECK_BLOCK = 4096 };

// The most bytes asked of the host at once, where it passes a hole or data
// it copied itself: a count that the progress figure takes.  The host's
// own step is shorter where the bytes take time (a piece of data), so that
// keys are polled between its steps as often as between blocks.
const int64_t PASS_MOST = 1 << 30;

struct copy_check {
    uint16_t crc;
    xxh64_state hash;
    uint64_t length;             // bytes taken
    int block_hashed;            // the block being taken is in the hash
};

void check_start(copy_check *check);
void check_bytes(copy_check *check, const unsigned char *bytes, size_t count);
void check_zeros(copy_check *check, uint64_t count);
int checks_agree(const copy_check *a, const copy_check *b);
// The CRC of the bytes that gave crc, followed by count zero bytes.
uint16_t crc_after_zeros(uint16_t crc, uint64_t count);
// 1 when the count bytes are all zero.
int all_zero(const unsigned char *bytes, size_t count);
// Reads the file open as handle from its place to its end into *check,
// through buffer (FILE_BUFFER_SIZE bytes); answers 0, or -1 when a read
// fails.  Where a block of zeros was read (or at the start), a hole may
// follow: its zeros are taken without reading them.  Keys are left alone:
// they belong to whoever reads next.
int check_file(int handle, unsigned char *buffer, copy_check *check,
               progress_meter *meter);
