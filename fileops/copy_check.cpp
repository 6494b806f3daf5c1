// The record of a verified copy's bytes: the program's CRC of every byte,
// a hash of the blocks that are not all zero, and the count.
#include <cstring>

#include "fileops/copy_check.h"
#include "inspect/inspect.h"

static const unsigned char zero_block[CHECK_BLOCK] = {0};

int all_zero(const unsigned char *bytes, size_t count)
{
    // Each byte equal to the next, and the first one zero.
    return count == 0 ||
           (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// A zero byte shifts the CRC left and folds in A097h where a set bit fell
// off the top (the add of the byte adds nothing): the CRC times x, modulo
// x^16 + A097h, over two-valued coefficients.  Count zeros multiply it by
// x^count, whose remainder comes by squaring.
static uint16_t times_x(uint16_t a)
{
    return (uint16_t)((a << 1) ^ ((a & 0x8000u) ? 0xA097u : 0u));
}

static uint16_t product(uint16_t a, uint16_t b)
{
    uint16_t result = 0;
    for (int bit = 15; bit >= 0; bit--) {
        result = times_x(result);
        if (b & (1u << bit))
            result ^= a;
    }
    return result;
}

uint16_t crc_after_zeros(uint16_t crc, uint64_t count)
{
    uint16_t power = 1;          // x^0
    uint16_t square = 2;         // x^1, x^2, x^4, ...
    for (; count != 0; count >>= 1) {
        if (count & 1)
            power = product(power, square);
        square = product(square, square);
    }
    return product(crc, power);
}

void check_start(copy_check *check)
{
    check->crc = 0;
    xxh64_start(&check->hash, 0);
    check->length = 0;
    check->block_hashed = 0;
}

// The block now being taken enters the hash: its offset, then the zeros
// of it taken so far.
static void hash_block_start(copy_check *check)
{
    uint64_t zeros = check->length % CHECK_BLOCK;
    uint64_t offset = check->length - zeros;
    unsigned char word[8];
    for (int i = 0; i < 8; i++)
        word[i] = (unsigned char)(offset >> (8 * i));
    xxh64_update(&check->hash, word, sizeof word);
    xxh64_update(&check->hash, zero_block, (size_t)zeros);
    check->block_hashed = 1;
}

// count bytes taken, within the block being taken: at its end, the next
// one starts unhashed.
static void advance(copy_check *check, uint64_t count)
{
    check->length += count;
    if (check->length % CHECK_BLOCK == 0)
        check->block_hashed = 0;
}

void check_bytes(copy_check *check, const unsigned char *bytes, size_t count)
{
    while (count > 0) {
        size_t room = CHECK_BLOCK - (size_t)(check->length % CHECK_BLOCK);
        size_t take = count < room ? count : room;
        check->crc = crc_update(bytes, (int)take, check->crc);
        if (!check->block_hashed && !all_zero(bytes, take))
            hash_block_start(check);
        if (check->block_hashed)
            xxh64_update(&check->hash, bytes, take);
        advance(check, take);
        bytes += take;
        count -= take;
    }
}

void check_zeros(copy_check *check, uint64_t count)
{
    check->crc = crc_after_zeros(check->crc, count);
    while (count > 0) {
        uint64_t room = CHECK_BLOCK - check->length % CHECK_BLOCK;
        uint64_t take = count < room ? count : room;
        if (check->block_hashed)
            xxh64_update(&check->hash, zero_block, (size_t)take);
        else if (take == room)
            // This block is all zero to its end, and so are the whole
            // blocks after it: none of them is hashed.
            take += (count - take) / CHECK_BLOCK * CHECK_BLOCK;
        advance(check, take);
        count -= take;
    }
}

int checks_agree(const copy_check *a, const copy_check *b)
{
    return a->length == b->length && a->crc == b->crc &&
           xxh64_value(&a->hash) == xxh64_value(&b->hash);
}

int check_file(int handle, unsigned char *buffer, copy_check *check,
               progress_meter *meter)
{
    check_start(check);
    int after_zeros = 1;
    for (;;) {
        int64_t hole = after_zeros
                           ? dos_skip_hole(handle, FILE_BUFFER_SIZE, PASS_MOST)
                           : 0;
        if (hole > 0) {
            check_zeros(check, (uint64_t)hole);
            progress_step(meter, (int)hole);
            continue;
        }
        int length = read_file(handle, buffer, FILE_BUFFER_SIZE);
        if (length <= 0)
            return length;
        check_bytes(check, buffer, (size_t)length);
        after_zeros = all_zero(buffer, (size_t)length);
        progress_step(meter, length);
    }
}
