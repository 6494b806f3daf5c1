// The directory catalogue: entry records and their loading, specification
// parsing and padded names, sorting, and the commands that move within or
// replace the catalogue.
//
// Results: an operation answers 1 when it was done and 0 when it failed or
// was abandoned (nothing typed, a name that is no name, no room, no
// memory).  What only looks something up answers what it found: a record
// or null, a figure, a comparison.  find_file alone passes on the answer
// of the DOS search it makes, 0 or minus the DOS error code, because the
// load tells a missing file from a missing path by it.  The *_command operations
// are the keys' operations of the command table and answer THEN_ flags
// (dosio/command.h).
#pragma once

#include <cstdint>

#include "dosio/command.h"
#include "dosio/dos.h"
#include "dosio/program.h"

// ---- entry records ---------------------------------------------------------

// Sizes are 64-bit: a Linux file may be larger than DOS's 32-bit words.
struct file_entry {
    char name[16];          // padded name and NUL
    int64_t size;
    int64_t size_k;
    uint16_t date;
    uint16_t time;
    char tag;
    unsigned char attributes;
};

// Tag marks of an entry.
enum { TAG_NONE = ' ', TAG_TAGGED = '*', TAG_COPIED = '#' };

enum { MAX_ENTRIES = 384 };
enum { CURRENT_PATH_SIZE = 67 };     // 66 characters and NUL
enum { PADDED_NAME_SIZE = 13 };      // 12 characters and NUL

extern file_entry *entry_table[MAX_ENTRIES];
extern int16_t entry_count;
extern char current_path[CURRENT_PATH_SIZE];
extern int64_t free_space;
extern dos_find_data dta;

enum { FIND_FIRST = 0x4E, FIND_NEXT = 0x4F };
enum { SEARCH_ATTRIBUTES = 0x21 };

// Whole kilobytes, a started one counted whole: the size in K of every
// figure the program shows.
int64_t size_in_k(int64_t bytes);

int load_catalogue(char *filespec);
// A search with the catalogue's data block dta: 0, or minus the DOS error.
int find_file(int service, const char *pattern);
void free_catalogue(void);
// The free bytes of a drive (0 = A) into *result, whole: 1, or 0 with -1
// there for a drive without a medium.
int query_free_space(int drive_index, int64_t *result);

// ---- the DOS names of catalogued files -------------------------------------

// The one way a catalogued file is named: a directory followed by its
// padded name, into DOS_PATH_SIZE bytes of out.  The blanks are kept
// (DOS takes them as the 8.3 fill; copy and rename pass them on) or
// removed, as the caller asks; a directory "" gives the name alone.  1, or
// 0 with out empty when the path would not fit.
enum { KEEP_BLANKS = 0, REMOVE_BLANKS = 1 };
int padded_path(char *out, const char *directory, const char *padded,
                int blanks);
// The same for catalogue slot index in the catalogued directory
// (current_path); 0 also when index names no entry.
int entry_path(char *out, int index, int blanks);

// ---- specification parsing -------------------------------------------------

enum { DIRECTORY_STRING_MAX = 67 };

struct parsed_spec {
    unsigned char drive;    // 1 = A
    char name[8];
    char extension[3];
    unsigned char fcb_rest[25];   // the rest of a file control block, unused
    char directory[DIRECTORY_STRING_MAX + 1];   // NUL-terminated
};

parsed_spec *parse_spec(const char *text);
void release_spec(parsed_spec *parsed);
int split_spec(const char *text, char *padded_name, char *directory);
int normalise_name(const char *text, char *out);
int normalise_spec(const char *text, char *out);
void add_backslash(char *text);
void upcase_string(char *text);
void downcase_string(char *text);
void strip_blanks(char *text);
int apply_template(const char *pattern, const char *name, char *out);

// ---- sorting ---------------------------------------------------------------

int compare_entries(const void *a, const void *b);
void sort_catalogue(void);
int ask_sort_order(void);
// S: a new order asked for and the catalogue sorted by it, cursor at 0.
int sort_command(command_args *args);

// ---- navigation commands ---------------------------------------------------

int jump_to_name(int16_t *cursor);
// J, in name or extension order only.
int jump_command(command_args *args);
int change_directory(const char *filespec);
