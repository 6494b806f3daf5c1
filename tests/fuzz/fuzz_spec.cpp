// The file specification parser on arbitrary bytes: nothing it writes may pass
// its buffer, and what it answers keeps its shape.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "fake/fake_dos.h"

// Exact-size heap buffers, so the address sanitizer sees any overrun.
static char *exact(size_t size)
{
    char *p = (char *)std::malloc(size);
    // The fill is nonzero, so a result left without its terminator makes a later strlen run off
    // the end of the block, where the sanitizer stops it.
    std::memset(p, 'Z', size);
    return p;
}

// Holds for eight characters, a dot and three more; the length is tested first, so name[8] is read
// only when it lies inside the string.
static void check_padded(const char *name)
{
    if (std::strlen(name) != 12 || name[8] != '.')
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int ready;
    if (!ready) {
        fake_reset();
        // Both counts take in the terminator: two characters and seven, plus one each.
        std::memcpy(current_drive, "C:", 3);
        std::memcpy(current_path, "C:\\SRC\\", 8);
        ready = 1;
    }
    if (size > 200)
        size = 200;
    char *text = exact(size + 1);
    std::memcpy(text, data, size);
    // The input may hold zero bytes itself, so text as a string can be shorter than size.
    text[size] = '\0';

    char *padded = exact(PADDED_NAME_SIZE);
    char *directory = exact(DIRECTORY_STRING_MAX);
    if (split_spec(text, padded, directory)) {
        check_padded(padded);
        if (std::strlen(directory) > DIRECTORY_STRING_MAX - 1 ||
            directory[0] < 'A' || directory[0] > 'P' || directory[1] != ':')
            std::abort();
    }

    char *name = exact(PADDED_NAME_SIZE);
    if (normalise_name(text, name))
        check_padded(name);

    char *filespec = exact(DOS_PATH_SIZE);
    if (normalise_spec(text, filespec)) {
        size_t n = std::strlen(filespec);
        if (n < 12 || filespec[n - 4] != '.' || filespec[n - 13] != '\\')
            std::abort();
    }

    // Two halves as template and name.
    size_t half = size / 2;
    char *left = exact(half + 1);
    std::memcpy(left, text, half);
    left[half] = '\0';
    const char *right = text + half;
    char *out = exact(size + 1);
    // With "ABCD" the halves are "AB" and "CD", so out must have two characters; with "ABCDE" they
    // are "AB" and "CDE", so the answer must be 0 and out empty.
    int same = std::strlen(left) == std::strlen(right);
    if (apply_template(left, right, out) != same)
        std::abort();
    if (same ? std::strlen(out) != std::strlen(left) : out[0] != '\0')
        std::abort();

    char *copy = exact(size + 1);
    std::memcpy(copy, text, size + 1);
    strip_blanks(copy);
    if (std::strchr(copy, ' ') || std::strlen(copy) > size)
        std::abort();
    // No result is compared here: these two calls run only for the sanitizer to watch.
    upcase_string(copy);
    downcase_string(copy);

    std::free(text);
    std::free(padded);
    std::free(directory);
    std::free(name);
    std::free(filespec);
    std::free(left);
    std::free(out);
    std::free(copy);
    return 0;
}
