// Allocation over the C heap, the growable string and array, and the heap text copy.
// Growth arithmetic is done in 64 bits; a container that would pass 2^31-1 bytes of string or
// items is treated like an allocation failure.
#include "foundation/memory.h"

#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Ends the process when the heap gives nothing, and builds the string and array containers on top
// of that guarantee. An operation that adds content first has detach_source rescue input lying in
// the container's own block, then has an expand helper enlarge the block, and only then shifts and
// copies; the order matters because enlarging can move the block. Removals shift bytes within the
// existing block and lower the length or count. String operations also rewrite the NUL after the
// content, while arrays keep no terminator.
static void mem_fail(void) {
    fputs("MAMORY ALLOCATION FEILDER!!!\n", stdout);
    fflush(stdout);
    abort();
}

// ---------------------------------------------------------------------------------------------
// Allocation and raw memory

void *mem_alloc(size_t size) {
    // malloc(0) may return null without having failed; asking for one byte lets null mean failure
    // only.
    void *p = malloc(size ? size : 1);
    if (!p) mem_fail();
    return p;
}

void *mem_alloc_zeroed(size_t size) {
    void *p = calloc(size ? size : 1, 1);
    if (!p) mem_fail();
    return p;
}

void *mem_realloc(void *block, size_t size) {
    // realloc(p, 0) may free p and give null; a block always keeps at least one byte.
    void *p = realloc(block, size ? size : 1);
    // A failed realloc leaves the old block allocated, but the process ends here, so callers can
    // overwrite their old pointer with the result directly.
    if (!p) mem_fail();
    return p;
}

int mem_free(void *block) {
    free(block);
    return 1;
}

// The C library's name for a block's usable size (found by the build): malloc_usable_size in
// glibc, _msize in the Microsoft runtime.
#if defined(VZ_HAVE_MSIZE) && !defined(VZ_HAVE_MALLOC_USABLE_SIZE)
size_t mem_get_alloc_size(void *block) { return block ? _msize(block) : 0; }
#else
size_t mem_get_alloc_size(void *block) { return block ? malloc_usable_size(block) : 0; }
#endif

char *mem_alloc_null_string(const char *text) {
    if (!text) text = "";
    // n counts the NUL, so the memcpy carries the terminator too: "abc" takes 4 bytes.
    size_t n = strlen(text) + 1;
    char *p = (char *)mem_alloc(n);
    memcpy(p, text, n);
    return p;
}

buffer buffer_from_null_string(const char *text) {
    buffer b;
    b.data = mem_alloc_null_string(text);
    // Measured on the copy, which exists even when text is null.
    b.length = (int32_t)strlen(b.data);
    return b;
}

// The n == 0 test answers 1 before memcmp is called, so the pointers may be null when there is
// nothing to compare.
int mem_is_equal(const void *a, const void *b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; }

void mem_copy_from_to(const void *src, void *dst, size_t n) {
    // memmove needs valid pointers even for zero bytes, hence the test on n.
    if (n) memmove(dst, src, n);
}
void mem_copy_to_from(void *dst, const void *src, size_t n) {
    if (n) memmove(dst, src, n);
}

void mem_copy_from_to_fast(const void *src, void *dst, size_t n) {
    const unsigned char *s = (const unsigned char *)src;
    unsigned char *d = (unsigned char *)dst;
    // Copies upwards one byte at a time; if dst began inside src, later reads would pick up bytes
    // already overwritten.
    for (size_t i = 0; i < n; i++) d[i] = s[i];
}

void mem_copy_to_from_fast(void *dst, const void *src, size_t n) { mem_copy_from_to_fast(src, dst, n); }
void mem_zero(void *buf, size_t n) {
    if (n) memset(buf, 0, n);
}
void mem_set_bytes(void *buf, int value, size_t n) {
    if (n) memset(buf, (unsigned char)value, n);
}
int mem_check_overflows(void) { return 0; }
int mem_check_all_overflows(void) { return 0; }

// A source that lies inside the container's own block would move with it: such bytes are
// copied out first. Gives the pointer to use and sets *copy when a copy was made.
static const void *detach_source(const void *block, int64_t block_bytes, const void *src, int64_t n, void **copy) {
    *copy = 0;
    // A null src passes through unchanged, and the callers then skip their memcpy.
    if (!src || !block || n <= 0) return src;
    uintptr_t b = (uintptr_t)block, s = (uintptr_t)src;
    // Both ranges exclude their end. For a block at 100 of 16 bytes, a source at 110 of 4 bytes
    // overlaps (114 > 100 and 110 < 116) and is copied; one starting at 116 is used directly.
    if (s + (uintptr_t)n <= b || s >= b + (uintptr_t)block_bytes) return src;
    *copy = mem_alloc((size_t)n);
    memcpy(*copy, src, (size_t)n);
    // The caller must free *copy, but only after its last read of the returned pointer.
    return *copy;
}

// ---------------------------------------------------------------------------------------------
// Growable string

// Makes room for `extra` more bytes (the NUL included). An all-zero record starts at 8.
static void mfstr_expand(mfstr *s, int64_t extra) {
    int64_t need = (int64_t)s->length + extra;
    // Checked before growing, so the narrowing casts of length and capacity further on stay within
    // 32 bits.
    if (need > INT32_MAX) mem_fail();
    int64_t cap = s->data ? s->capacity : 0;
    if (cap <= 0) cap = 8;
    // With length 6 and extra 5, need is 11 and a capacity of 8 becomes 16. A string whose
    // capacity is already enough leaves the loop untouched and is not reallocated.
    while (cap < need) {
        // A capacity of 0x800000 goes to 0x1000000 and then to 0x1800000, not 0x2000000.
        if (cap > 0x7FFFFF) cap += 0x800000;
        else cap *= 2;
    }
    // The last step may overshoot the 32-bit limit although need does not; the clipped value still
    // covers need.
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (!s->data || cap != s->capacity) {
        // A record without a block has no content, so its length restarts at 0; mem_realloc then
        // acts as a plain allocation.
        if (!s->data) s->length = 0;
        s->data = (char *)mem_realloc(s->data, (size_t)cap);
        s->capacity = (int32_t)cap;
    }
}

// The capacity includes the NUL: asking for 8 gives 8 bytes, which hold 7 bytes of text before the
// string must grow, and asking for 20 gives 32.
mfstr mfstr_new(int32_t min_capacity) {
    int64_t cap = 8;
    while (cap < min_capacity) cap *= 2;
    if (cap > INT32_MAX) cap = INT32_MAX;
    mfstr s;
    s.length = 0;
    s.capacity = (int32_t)cap;
    s.data = (char *)mem_alloc((size_t)cap);
    s.data[0] = 0;
    return s;
}

mfstr mfstr_new_from(int32_t n, const void *src) {
    if (n < 0) n = 0;
    // The loop runs while cap equals n as well, so n = 5 gives 8 + 1 = 9 bytes and n = 8 gives 16
    // + 1 = 17.
    int64_t cap = 8;
    while (cap <= n) cap *= 2;
    cap += 1;
    if (cap > INT32_MAX) cap = INT32_MAX;
    mfstr s;
    s.length = n;
    s.capacity = (int32_t)cap;
    s.data = (char *)mem_alloc((size_t)cap);
    if (src && n > 0) memcpy(s.data, src, (size_t)n);
    s.data[n] = 0;
    return s;
}

void mfstr_add_to_end(mfstr *s, int32_t n, const void *src) {
    if (n < 1) return;
    void *copy;
    // The whole capacity is passed, not just the length, so a source anywhere in the allocation
    // counts as inside.
    src = detach_source(s->data, s->capacity, src, n, &copy);
    // The extra 1 is for the NUL, which length does not count.
    mfstr_expand(s, (int64_t)n + 1);
    if (src) memcpy(s->data + s->length, src, (size_t)n);
    s->length += n;
    s->data[s->length] = 0;
    if (copy) mem_free(copy);
}

void mfstr_add_to_start(mfstr *s, int32_t n, const void *src) {
    if (n < 1) return;
    void *copy;
    src = detach_source(s->data, s->capacity, src, n, &copy);
    mfstr_expand(s, (int64_t)n + 1);
    // The ranges may overlap, so this has to be memmove. The old NUL is not moved along; it is
    // written anew once length is updated.
    memmove(s->data + n, s->data, (size_t)s->length);
    if (src) memcpy(s->data, src, (size_t)n);
    s->length += n;
    s->data[s->length] = 0;
    if (copy) mem_free(copy);
}

void mfstr_add_to(mfstr *s, int32_t pos, int32_t n, const void *src) {
    if (n <= 0) return;
    // Both edge cases go to functions that do their own detaching, so they must be settled before
    // a copy is made here.
    if (pos <= 0) {
        mfstr_add_to_start(s, n, src);
        return;
    }
    if (pos >= s->length) {
        mfstr_add_to_end(s, n, src);
        return;
    }
    void *copy;
    src = detach_source(s->data, s->capacity, src, n, &copy);
    mfstr_expand(s, (int64_t)n + 1);
    // Opens a hole of n bytes: inserting "cd" at 2 in "abef" moves "ef" to 4, then fills bytes 2
    // and 3.
    memmove(s->data + pos + n, s->data + pos, (size_t)(s->length - pos));
    if (src) memcpy(s->data + pos, src, (size_t)n);
    s->length += n;
    s->data[s->length] = 0;
    if (copy) mem_free(copy);
}

void mfstr_set_to(mfstr *s, int32_t pos, int32_t n, const void *src) {
    if (n <= 0) return;
    void *copy;
    src = detach_source(s->data, s->capacity, src, n, &copy);
    // Held in 64 bits so that negating the lowest 32-bit position cannot overflow.
    int64_t p = pos;
    if (p < 0) {
        // The content moves up by -pos; the bytes opened at the front are 0 until overwritten.
        int64_t shift = -p;
        mfstr_expand(s, shift + 1);
        memmove(s->data + shift, s->data, (size_t)s->length);
        memset(s->data, 0, (size_t)shift);
        s->length += (int32_t)shift;
        p = 0;
    }
    int64_t end = p + n;
    if (end > s->length) {
        // With length 3, writing 2 bytes at 5 gives end 7: room is made for 7 - 3 + 1 = 5 more
        // bytes, and bytes 3 and 4 become 0.
        mfstr_expand(s, end - s->length + 1);
        if (p > s->length) memset(s->data + s->length, 0, (size_t)(p - s->length));  // gap
        s->length = (int32_t)end;
    }
    if (src) memcpy(s->data + p, src, (size_t)n);
    s->data[s->length] = 0;
    if (copy) mem_free(copy);
}

void mfstr_remove_from(mfstr *s, int32_t pos, int32_t n) {
    if (!s->data || pos >= s->length) return;
    int64_t p = pos, k = n;
    // The part of the range before the start is dropped: pos -2 with n 5 removes the first 3
    // bytes.
    if (p < 0) {
        k += p;
        p = 0;
    }
    if (k <= 0) return;
    // Compared in 64 bits, so a huge n cannot wrap; a range reaching the end just cuts the string
    // at p.
    if (p + k < s->length) {
        memmove(s->data + p, s->data + p + k, (size_t)(s->length - p - k));
        s->length -= (int32_t)k;
    } else {
        s->length = (int32_t)p;
    }
    s->data[s->length] = 0;
}

void mfstr_remove_from_end(mfstr *s, int32_t n) {
    if (n <= 0 || !s->data) return;
    s->length = n >= s->length ? 0 : s->length - n;
    s->data[s->length] = 0;
}

void mfstr_remove_from_start(mfstr *s, int32_t n) {
    if (n <= 0 || !s->data) return;
    if (n >= s->length) {
        s->length = 0;
    } else {
        memmove(s->data, s->data + n, (size_t)(s->length - n));
        s->length -= n;
    }
    s->data[s->length] = 0;
}

void mfstr_add_to_end_cstr(mfstr *s, const char *text) {
    if (text) mfstr_add_to_end(s, (int32_t)strlen(text), text);
}

void mfstr_assign(mfstr *s, int32_t n, const void *src) {
    // Gives an all-zero record a block first, so the string is live even when n is 0 or less.
    if (!s->data) mfstr_expand(s, 1);
    if (n <= 0) {
        mfstr_clear(s);
        return;
    }
    mfstr_set_to(s, 0, n, src);  // safe when src lies inside the string itself
    // mfstr_set_to never shortens: assigning "xy" over "abcdef" leaves "xycdef" until the length
    // is cut to 2 here.
    s->length = n;
    s->data[n] = 0;
}

void mfstr_assign_cstr(mfstr *s, const char *text) { mfstr_assign(s, text ? (int32_t)strlen(text) : 0, text); }

void mfstr_clear(mfstr *s) {
    s->length = 0;
    // An all-zero record has no byte to write and stays without a block.
    if (s->data) s->data[0] = 0;
}

void mfstr_free(mfstr *s) {
    if (s->data) mem_free(s->data);
    // Zeroing the fields is what makes a second free harmless and lets the record be grown again.
    s->length = 0;
    s->capacity = 0;
    s->data = 0;
}

// ---------------------------------------------------------------------------------------------
// Growable array

static char *items(const mfarr *a, int32_t item_size, int64_t index) { return (char *)a->data + index * item_size; }

// Makes room for `extra` more items. An all-zero record starts at 4.
static void mfarr_expand(mfarr *a, int32_t item_size, int64_t extra) {
    int64_t need = (int64_t)a->count + extra;
    if (need > INT32_MAX) mem_fail();
    int64_t cap = a->data ? a->capacity : 0;
    if (cap <= 0) cap = 4;
    // The 8 MiB step expressed in items: 524288 for 16-byte items. The callers have already
    // refused an item_size below 1, so the division is sound.
    int64_t step = 0x800000 / item_size;
    // Items larger than 8 MiB would give a step of 0, and the loop below would never end.
    if (step < 1) step = 1;
    while (cap < need) {
        if (cap * item_size > 0x7FFFFF) cap += step;
        else cap *= 2;
    }
    if (cap > INT32_MAX) cap = INT32_MAX;
    // Reallocates only when the capacity changes or there is no block yet, so pointers to items
    // survive an add that fits.
    if (!a->data || cap != a->capacity) {
        if (!a->data) a->count = 0;
        a->data = mem_realloc(a->data, (size_t)cap * (size_t)item_size);
        a->capacity = (int32_t)cap;
    }
}

mfarr _mfarr_new(int32_t item_size, int32_t min_capacity) {
    if (item_size < 1) item_size = 1;
    int64_t cap = 4;
    while (cap < min_capacity) cap *= 2;
    if (cap > INT32_MAX) cap = INT32_MAX;
    mfarr a;
    a.count = 0;
    a.capacity = (int32_t)cap;
    a.data = mem_alloc((size_t)cap * (size_t)item_size);
    return a;
}

void _mfarr_add_to_end(mfarr *a, int32_t item_size, int32_t n, const void *src) {
    if (n < 1 || item_size < 1) return;
    void *copy;
    // detach_source works in bytes, so both capacity and n are multiplied by item_size, in 64
    // bits.
    src = detach_source(a->data, (int64_t)a->capacity * item_size, src, (int64_t)n * item_size, &copy);
    mfarr_expand(a, item_size, n);
    // The target is computed after the expansion, because data may have moved, and before count is
    // raised, so it is the first free slot.
    if (src) memcpy(items(a, item_size, a->count), src, (size_t)n * (size_t)item_size);
    a->count += n;
    if (copy) mem_free(copy);
}

void _mfarr_add_to_start(mfarr *a, int32_t item_size, int32_t n, const void *src) {
    if (n < 1 || item_size < 1) return;
    void *copy;
    src = detach_source(a->data, (int64_t)a->capacity * item_size, src, (int64_t)n * item_size, &copy);
    mfarr_expand(a, item_size, n);
    memmove(items(a, item_size, n), a->data, (size_t)a->count * (size_t)item_size);
    if (src) memcpy(a->data, src, (size_t)n * (size_t)item_size);
    a->count += n;
    if (copy) mem_free(copy);
}

void _mfarr_add_to(mfarr *a, int32_t item_size, int32_t index, int32_t n, const void *src) {
    if (n <= 0 || item_size < 1) return;
    if (index <= 0) {
        _mfarr_add_to_start(a, item_size, n, src);
        return;
    }
    if (index >= a->count) {
        _mfarr_add_to_end(a, item_size, n, src);
        return;
    }
    void *copy;
    src = detach_source(a->data, (int64_t)a->capacity * item_size, src, (int64_t)n * item_size, &copy);
    mfarr_expand(a, item_size, n);
    // The tail must move before the new items are written, or they would overwrite it. With count
    // 5, inserting 2 at index 1 moves items 1 to 4 up to 3 to 6.
    memmove(items(a, item_size, (int64_t)index + n), items(a, item_size, index),
            (size_t)(a->count - index) * (size_t)item_size);
    if (src) memcpy(items(a, item_size, index), src, (size_t)n * (size_t)item_size);
    a->count += n;
    if (copy) mem_free(copy);
}

void _mfarr_set_to(mfarr *a, int32_t item_size, int32_t index, int32_t n, const void *src) {
    if (n <= 0 || item_size < 1) return;
    void *copy;
    src = detach_source(a->data, (int64_t)a->capacity * item_size, src, (int64_t)n * item_size, &copy);
    int64_t p = index;
    // A negative index pushes the content up. With 3 items, setting 1 item at -2 gives 5: the new
    // one, a zeroed one, then the old three.
    if (p < 0) {
        int64_t shift = -p;
        mfarr_expand(a, item_size, shift);
        memmove(items(a, item_size, shift), a->data, (size_t)a->count * (size_t)item_size);
        memset(a->data, 0, (size_t)shift * (size_t)item_size);
        a->count += (int32_t)shift;
        p = 0;
    }
    int64_t end = p + n;
    if (end > a->count) {
        mfarr_expand(a, item_size, end - a->count);
        // Items skipped between the old end and the index are zeroed, so a gap never shows
        // leftover bytes.
        if (p > a->count) memset(items(a, item_size, a->count), 0, (size_t)(p - a->count) * (size_t)item_size);
        a->count = (int32_t)end;
    }
    if (src) memcpy(items(a, item_size, p), src, (size_t)n * (size_t)item_size);
    if (copy) mem_free(copy);
}

void _mfarr_remove_from(mfarr *a, int32_t item_size, int32_t index, int32_t n) {
    if (!a->data || index >= a->count || item_size < 1) return;
    int64_t p = index, k = n;
    // As in strings, the part before index 0 is dropped from n: index -1 with n 3 removes the
    // first two items.
    if (p < 0) {
        k += p;
        p = 0;
    }
    if (k <= 0) return;
    if (p + k < a->count) {
        memmove(items(a, item_size, p), items(a, item_size, p + k), (size_t)(a->count - p - k) * (size_t)item_size);
        a->count -= (int32_t)k;
    } else {
        a->count = (int32_t)p;
    }
}

void _mfarr_remove_from_end(mfarr *a, int32_t n) {
    if (n <= 0) return;
    // Only the count changes, so neither item_size nor a block is needed.
    a->count = n >= a->count ? 0 : a->count - n;
}

void _mfarr_remove_from_start(mfarr *a, int32_t item_size, int32_t n) {
    if (n <= 0 || !a->data || item_size < 1) return;
    if (n >= a->count) {
        a->count = 0;
        return;
    }
    memmove(a->data, items(a, item_size, n), (size_t)(a->count - n) * (size_t)item_size);
    a->count -= n;
}

int32_t _mfarr_index_of_item(const mfarr *a, int32_t item_size, const void *item) {
    // Compares raw bytes: padding inside a struct takes part, and for pointer items the addresses
    // are compared, not what they point to.
    if (!a->data || item_size < 1) return -1;
    for (int32_t i = 0; i < a->count; i++)
        if (memcmp(items(a, item_size, i), item, (size_t)item_size) == 0) return i;
    return -1;
}

// The index to is where the block starts after the move: in A B C D E, moving 1 item from 1 to 3
// gives A C D B E.
void _mfarr_move_items(mfarr *a, int32_t item_size, int32_t from, int32_t to, int32_t n) {
    if (from == to || from < 0 || n <= 0 || from >= a->count || to < 0 || item_size < 1) return;
    // Both ranges must fit the current count, otherwise nothing moves; this also keeps to within
    // the shortened array after the removal.
    if ((int64_t)to + n > a->count || (int64_t)from + n > a->count) return;
    size_t bytes = (size_t)n * (size_t)item_size;
    void *temp = mem_alloc(bytes);
    memcpy(temp, items(a, item_size, from), bytes);
    _mfarr_remove_from(a, item_size, from, n);
    // The removal kept the capacity, so putting the same n items back needs no reallocation.
    _mfarr_add_to(a, item_size, to, n, temp);
    mem_free(temp);
}

void mfarr_free(mfarr *a) {
    if (a->data) mem_free(a->data);
    a->count = 0;
    a->capacity = 0;
    a->data = 0;
}

void str_concatenate(buffer *a, const buffer *b) {
    int32_t la = a->data && a->length > 0 ? a->length : 0;
    int32_t lb = b->data && b->length > 0 ? b->length : 0;
    // The limit is one below INT32_MAX so that the NUL still fits.
    if ((int64_t)la + lb > INT32_MAX - 1) mem_fail();
    char *joined = (char *)mem_alloc((size_t)la + (size_t)lb + 1);
    if (la) memcpy(joined, a->data, (size_t)la);
    if (lb) memcpy(joined + la, b->data, (size_t)lb);
    joined[la + lb] = 0;
    // Freed only after both texts are copied, so a and b may be the same record.
    if (a->data) mem_free(a->data);
    a->data = joined;
    a->length = la + lb;
}
