// Test helper: bytes placed so that the last one is followed by an inaccessible page, so any
// read past the given length faults.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

struct guarded_bytes {
    void *map = nullptr;
    size_t map_size = 0;
    char *data = nullptr;  // data[0..n) readable, data[n] is in the guard page

    guarded_bytes(const void *src, size_t n) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t body = (n + page - 1) / page * page;
        if (body == 0) body = page;
        map_size = body + page;
        map = mmap(nullptr, map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        char *base = (char *)map;
        mprotect(base + body, page, PROT_NONE);
        data = base + body - n;
        if (n) std::memcpy(data, src, n);
    }
    ~guarded_bytes() { munmap(map, map_size); }
    guarded_bytes(const guarded_bytes &) = delete;
    guarded_bytes &operator=(const guarded_bytes &) = delete;
};
