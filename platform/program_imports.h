// The DLLs a Windows program file names in its import table (what the system's loader must find
// before the program's first instruction runs), read from the file's bytes: the headers, the
// section table and the import descriptors. Delay-loaded DLLs are not among them. Whether each DLL
// can be found is the platform's (process_program_missing_library in process.h).
#pragma once
#include <stdint.h>

// Calls `each` with every imported DLL's name in the file's order. 0 when `data` is a whole PE
// file whose import table could be read to its end (also when it has none); 1 when it is not one
// or is cut short (the names before the fault have been passed on).
int program_imports_each(const uint8_t *data, int64_t size, void (*each)(const char *name, void *context),
                         void *context);
