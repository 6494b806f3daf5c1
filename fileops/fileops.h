// File operations: the copy engine, the copy commands, delete and erase,
// rename.
//
// Results: every operation answers 1 when it was done and 0 when it failed
// or was abandoned (the user's answer, a refusal, a path too long); a
// command has told the user why before it answers 0; copy_onto_itself,
// a test, answers 1 when it refused.  The *_command operations
// are the keys' operations of the command table and answer THEN_ flags
// (dosio/command.h).
#pragma once

#include <cstdint>

#include "inspect/inspect.h"

int copy_file(const char *source, const char *destination, int ask_overwrite,
              int verify);
// 1 after "Can't copy a file to itself" when the two names are one file
// (or one directory); 0 when they are two.
int copy_onto_itself(const char *source, const char *destination);

int copy_current(int index, int ask_overwrite, char prefix);
int mass_copy(int ask_overwrite);
int read_target_directory(const char *prompt, char *buffer, int *verify);
// What the copy commands share with the move: the line a copy begins with
// ("Copying SOURCE -> DESTINATION : "), a catalogued file's path as they
// name it in directory (padded, upper case; 0 when it would not fit) and
// the message for a path too long.
void print_copy_line(const char *source, const char *destination);
struct file_entry;
int copy_path(char *out, const char *directory, const file_entry *entry);
// The destination directory of a command on the tagged files (M, P, -M),
// read after "to -> " with its :V suffix into *verify, and checked: not the
// catalogued directory, and short enough for every padded name.  1, or 0
// after its message.
int read_mass_destination(char *directory, int *verify);
// What a delete answered: 1 when the file is gone (also when it already
// was), 0 after "\aError deleting file '...'" when DOS refused.
int file_gone_or_reported(int result, const char *name);
// The paths of a tagged entry in the catalogued directory and in
// directory.  1, or 0 after "Path too long".
int tagged_paths(const file_entry *entry, const char *directory, char *source,
                 char *destination);
void report_too_long(void);

// -M: every tagged file moved into a typed directory, by one rename where
// the host can, else by a verified copy and the delete of the source; a
// moved entry leaves the catalogue.  1 when every tagged entry was dealt
// with, 0 when the command stopped.
int move_tagged(int16_t *cursor);

int delete_current(int16_t *cursor);
int erase_files(int16_t *cursor);

int rename_current(int index);

// F.
void show_free_space(void);

// C, M, P, D, E, R and F.
int copy_command(command_args *args);
int mass_copy_command(command_args *args);
int protected_copy_command(command_args *args);
int delete_command(command_args *args);
int erase_command(command_args *args);
int rename_command(command_args *args);
int free_space_command(command_args *args);
