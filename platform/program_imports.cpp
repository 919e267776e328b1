// Reading a PE file's import table: every offset is checked against the file before it is read,
// so a file cut short or made up stops the walk with 1. No system call; the caller reads the file.
#include "platform/program_imports.h"

static bool get32(const uint8_t *data, int64_t size, int64_t at, uint32_t *value) {
    if (at < 0 || at + 4 > size) return false;
    *value =
        (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 | (uint32_t)data[at + 3] << 24;
    return true;
}

static bool get16(const uint8_t *data, int64_t size, int64_t at, uint32_t *value) {
    if (at < 0 || at + 2 > size) return false;
    *value = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8;
    return true;
}

struct pe_sections {
    int64_t table;  // file offset of the section table
    uint32_t count;
};

// The file offset of an address relative to the image, through the section that holds it; -1 when
// none does or its bytes are not in the file.
static int64_t offset_of(const uint8_t *data, int64_t size, pe_sections s, uint32_t rva) {
    for (uint32_t i = 0; i < s.count; i++) {
        int64_t at = s.table + 40 * (int64_t)i;
        uint32_t vsize, va, raw_size, raw;
        if (!get32(data, size, at + 8, &vsize) || !get32(data, size, at + 12, &va) ||
            !get32(data, size, at + 16, &raw_size) || !get32(data, size, at + 20, &raw))
            return -1;
        uint32_t span = vsize > raw_size ? vsize : raw_size;
        if (rva >= va && (uint64_t)rva - va < span) {
            uint64_t into = (uint64_t)rva - va;
            if (into >= raw_size) return -1;
            int64_t off = (int64_t)raw + (int64_t)into;
            return off < size ? off : -1;
        }
    }
    return -1;
}

int program_imports_each(const uint8_t *data, int64_t size, void (*each)(const char *name, void *context),
                         void *context) {
    uint32_t pe, magic, count, optional_size, directories;
    if (!data || size < 64 || data[0] != 'M' || data[1] != 'Z' || !get32(data, size, 0x3C, &pe)) return 1;
    if (!get32(data, size, pe, &magic) || magic != 0x00004550u) return 1;  // "PE\0\0"
    if (!get16(data, size, pe + 6, &count) || !get16(data, size, pe + 20, &optional_size)) return 1;
    int64_t optional = (int64_t)pe + 24;
    if (!get16(data, size, optional, &magic)) return 1;
    int64_t dirs;
    if (magic == 0x10b) dirs = optional + 96;        // PE32
    else if (magic == 0x20b) dirs = optional + 112;  // PE32+
    else return 1;
    if (!get32(data, size, dirs - 4, &directories)) return 1;
    pe_sections sections = {optional + optional_size, count};
    uint32_t import_rva, import_size;
    if (directories < 2) return 0;
    if (dirs + 16 > optional + optional_size || !get32(data, size, dirs + 8, &import_rva) ||
        !get32(data, size, dirs + 12, &import_size))
        return 1;
    if (import_rva == 0) return 0;
    int64_t at = offset_of(data, size, sections, import_rva);
    if (at < 0) return 1;
    // Descriptors of 20 bytes, up to one all of zeros; a name field of 0 ends them too.
    for (int32_t n = 0; n < 65536; n++, at += 20) {
        uint32_t name_rva;
        if (!get32(data, size, at + 12, &name_rva)) return 1;
        if (name_rva == 0) return 0;
        int64_t name = offset_of(data, size, sections, name_rva);
        if (name < 0) return 1;
        char text[260];
        int32_t length = 0;
        while (length < (int32_t)sizeof text - 1 && name + length < size && data[name + length]) {
            text[length] = (char)data[name + length];
            length++;
        }
        if (name + length >= size || data[name + length] != 0 || length == 0) return 1;
        text[length] = 0;
        each(text, context);
    }
    return 1;
}
