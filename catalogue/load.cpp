// STUB: placeholder until this part is built.
#include "catalogue/catalogue.h"

file_entry *entry_table[MAX_ENTRIES];
int16_t entry_count;
char current_path[CURRENT_PATH_SIZE];
int32_t free_space;
dos_find_data dta;
int load_catalogue(char *spec) { (void)spec; return 0; }
int find_file(int service, const char *pattern) { (void)service; (void)pattern; return 18; }
void add_entry(void) {}
void free_catalogue(void) {}
int query_free_space(int drive_index, int32_t *result) { (void)drive_index; *result = -1; return 0; }
