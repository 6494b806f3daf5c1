// File specification parsing: every name or specification the program takes
// in, typed or found by DOS, passes through parse_spec, which checks it,
// upper-cases it and splits it into a directory string and a padded name.
//
// The padded name is the program's one form of a file name: eight name
// characters and three extension characters, each filled with blanks, with
// the '.' always in the ninth place.  Because every padded name has the same
// shape, wildcard matching and renaming can work position by position.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "dosio/program.h"

enum { NAME_WIDTH = 8, EXTENSION_WIDTH = 3 };


// One directory component in its 8.3 form, upper-cased: the name cut to
// eight characters and, after a '.', the extension cut to three, as DOS
// reads a name (BACKUP.24 and PROJECT.OLD stay themselves; a long name
// keeps what fits).  '.' and '..' stand as they are.  The length written.
static int copy_component(const char *p, int length, char *out)
{
    if ((length == 1 && p[0] == '.') ||
        (length == 2 && p[0] == '.' && p[1] == '.')) {
        std::memcpy(out, p, (size_t)length);
        return length;
    }
    int n = 0, i = 0;
    for (int kept = 0; i < length && p[i] != '.'; i++)
        if (kept++ < NAME_WIDTH)
            out[n++] = (char)dos_upper((unsigned char)p[i]);
    if (i < length) {
        i++;                     // the '.'
        int start = n;
        out[n++] = '.';
        for (int kept = 0; i < length && p[i] != '.'; i++)
            if (kept++ < EXTENSION_WIDTH)
                out[n++] = (char)dos_upper((unsigned char)p[i]);
        if (n == start + 1)
            n = start;           // no extension: no dot either
    }
    return n;
}

// Appends the directory components of text (everything up to and
// including the last '\') to dir, which holds *length characters, each in
// its 8.3 form and followed by its '\'.  Answers the start of the name
// part, or nullptr when the string would pass its limit.
static const char *copy_components(const char *text, char *dir, int *length)
{
    const char *p = text;
    const char *slash;
    while ((slash = std::strchr(p, '\\')) != nullptr) {
        char component[NAME_WIDTH + 1 + EXTENSION_WIDTH];
        int kept = copy_component(p, (int)(slash - p), component);
        // Checked before writing: the string may reach the limit with
        // its closing '\' in place, never pass it.
        if (*length + kept + 1 > DIRECTORY_STRING_MAX)
            return nullptr;
        std::memcpy(dir + *length, component, (size_t)kept);
        *length += kept;
        dir[(*length)++] = '\\';
        p = slash + 1;
    }
    dir[*length] = '\0';
    return p;
}

// One field of the padded name (name or extension, width characters)
// from the text at *position, upper-cased, bit 7 cleared, what passes the
// width dropped.  Reads up to and including the next '.' or to the end,
// and moves *position there.  1, or 0 for a control character, with
// *position left alone.
static int copy_name_part(char *field, int width, const char **position)
{
    const char *p = *position;
    int stored = 0;
    while (*p != '\0') {
        // Upper-casing comes before bit 7 is cleared, as DOS names are
        // seven-bit: a byte E1h ends up as a lower-case 'a'.
        int c = dos_upper((unsigned char)*p) & 0x7F;
        if (c == '.') {
            p++;
            break;
        }
        if (c < 0x20)
            return 0;
        if (stored < width)
            field[stored++] = (char)c;
        p++;
    }
    *position = p;
    return 1;
}

parsed_spec *parse_spec(const char *text)
{
    char dir[DIRECTORY_STRING_MAX + 1];
    const char *p = text;
    int letter;

    if (text[0] != '\0' && text[1] == ':') {
        letter = dos_upper((unsigned char)text[0]);
        if (letter < 'A' || letter > 'P')
            return nullptr;
        p = text + 2;
    } else {
        letter = (unsigned char)current_drive[0];
    }
    dir[0] = (char)letter;
    dir[1] = ':';
    int length = 2;
    p = copy_components(p, dir, &length);
    if (p == nullptr)
        return nullptr;

    // The root keeps its '\'; any deeper directory drops the closing one.
    if (length > 3)
        dir[--length] = '\0';
    // No directory named on the catalogued drive: the catalogued directory
    // is meant, not the drive's DOS current directory.
    if (length == 2 && letter == (unsigned char)current_drive[0]) {
        size_t n = std::strlen(current_path);
        if (n > DIRECTORY_STRING_MAX - 1)
            return nullptr;
        std::memcpy(dir, current_path, n + 1);
    }

    parsed_spec *parsed = (parsed_spec *)dos_allocate(sizeof(parsed_spec));
    if (parsed == nullptr)
        return nullptr;
    std::memset(parsed, 0, sizeof *parsed);
    std::memcpy(parsed->directory, dir, std::strlen(dir) + 1);
    parsed->drive = (unsigned char)(letter - 0x40);
    std::memset(parsed->name, ' ', sizeof parsed->name);
    std::memset(parsed->extension, ' ', sizeof parsed->extension);

    if (!copy_name_part(parsed->name, NAME_WIDTH, &p) ||
        !copy_name_part(parsed->extension, EXTENSION_WIDTH, &p)) {
        release_spec(parsed);
        return nullptr;
    }
    return parsed;
}

void release_spec(parsed_spec *parsed)
{
    if (parsed != nullptr)
        dos_release(parsed);
}

// A '*' stands for the rest of its field.
static void expand_field(char *field, int width)
{
    int i = 0;
    while (i < width && field[i] != '*')
        i++;
    for (; i < width; i++)
        field[i] = '?';
}

void expand_stars(parsed_spec *parsed)
{
    expand_field(parsed->name, NAME_WIDTH);
    expand_field(parsed->extension, EXTENSION_WIDTH);
}

static void make_padded_name(const parsed_spec *parsed, char *out)
{
    std::memcpy(out, parsed->name, NAME_WIDTH);
    out[NAME_WIDTH] = '.';
    std::memcpy(out + NAME_WIDTH + 1, parsed->extension, EXTENSION_WIDTH);
    out[PADDED_NAME_SIZE - 1] = '\0';
}

// Parses text completely into a record with its stars expanded; the
// outputs are written only afterwards, so they may share text's buffer.
static parsed_spec *parse_expanded(const char *text)
{
    parsed_spec *parsed = parse_spec(text);
    if (parsed != nullptr)
        expand_stars(parsed);
    return parsed;
}

int split_spec(const char *text, char *padded_name, char *directory)
{
    parsed_spec *parsed = parse_expanded(text);
    if (parsed == nullptr)
        return 0;
    size_t n = std::strlen(parsed->directory);
    if (n > DIRECTORY_STRING_MAX - 1)
        n = DIRECTORY_STRING_MAX - 1;   // parse_spec keeps it below this
    std::memcpy(directory, parsed->directory, n);
    directory[n] = '\0';
    make_padded_name(parsed, padded_name);
    release_spec(parsed);
    return 1;
}

int normalise_name(const char *text, char *out)
{
    parsed_spec *parsed = parse_expanded(text);
    if (parsed == nullptr)
        return 0;
    make_padded_name(parsed, out);
    release_spec(parsed);
    return 1;
}

// The output holds at most 66 directory characters, a '\', the 12 of the
// padded name and the NUL: 80 bytes, the size of a specification buffer.
int normalise_spec(const char *text, char *out)
{
    parsed_spec *parsed = parse_expanded(text);
    if (parsed == nullptr)
        return 0;
    char result[DOS_PATH_SIZE];
    size_t n = std::strlen(parsed->directory);
    std::memcpy(result, parsed->directory, n);
    if (n == 0 || result[n - 1] != '\\')
        result[n++] = '\\';
    make_padded_name(parsed, result + n);
    release_spec(parsed);
    std::memcpy(out, result, std::strlen(result) + 1);
    return 1;
}

void add_backslash(char *text)
{
    size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\\') {
        text[n] = '\\';
        text[n + 1] = '\0';
    }
}

void upcase_string(char *text)
{
    for (; *text != '\0'; text++)
        *text = (char)dos_upper((unsigned char)*text);
}

void downcase_string(char *text)
{
    for (; *text != '\0'; text++)
        *text = (char)dos_lower((unsigned char)*text);
}

void strip_blanks(char *text)
{
    char *out = text;
    for (const char *p = text; *p != '\0'; p++)
        if (*p != ' ')
            *out++ = *p;
    *out = '\0';
}

// A '?' in the template takes the name's character at that place; every
// other template character stands as it is.  Matching is then "the result
// reproduces the name", renaming is "the result is the new name".
int apply_template(const char *pattern, const char *name, char *out)
{
    size_t n = std::strlen(pattern);
    if (std::strlen(name) != n) {
        out[0] = '\0';
        return 0;
    }
    for (size_t i = 0; i < n; i++)
        out[i] = pattern[i] == '?' ? name[i] : pattern[i];
    out[n] = '\0';
    return 1;
}
