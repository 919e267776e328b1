// Allocation, the growable byte string (mfstr), the growable item array (mfarr), the heap text
// copy (buffer).
//
// Every block of the program comes from mem_alloc / mem_alloc_zeroed / mem_realloc and goes back
// through mem_free. On allocation failure the line "MAMORY ALLOCATION FEILDER!!!" is printed to
// standard output and the process aborts: callers never see a null block.
//
// Records are plain values: create them by value (mfstr_new, _mfarr_new, buffer_from_null_string),
// then pass them by pointer (a copy of a live record would share its block). Operations that add
// bytes or items may move `data`. Containers grow geometrically (doubling up to 8 MiB, then 8 MiB
// at a time) and never shrink. An all-zero record (never created, or freed) may also be grown: it
// starts as if freshly created. Freeing twice is harmless.
//
// Positions and counts are signed 32-bit; out-of-range values are clipped or ignored as each
// operation says. Text that comes with a length is read without looking for a NUL.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// Records

typedef struct mfstr {
    int32_t length;    // bytes in use, the terminating NUL not counted
    int32_t capacity;  // bytes allocated at data
    char *data;        // data[length] is always 0 (for a live string)
} mfstr;

typedef struct mfarr {
    int32_t count;     // items in use
    int32_t capacity;  // items allocated
    void *data;        // count * item_size bytes in use; item size is passed to each operation
} mfarr;

typedef struct buffer {
    int32_t length;  // bytes of text, the NUL not counted
    char *data;      // heap copy of the text, NUL-terminated; release with mem_free
} buffer;

// ---------------------------------------------------------------------------------------------
// Allocation and raw memory
//
// Sizes are size_t so that the image decoder's requests pass through unchanged
// (STBI_MALLOC = mem_alloc, STBI_REALLOC = mem_realloc, STBI_FREE = mem_free).

void *mem_alloc(size_t size);                 // contents unspecified; never null (0 gives a live block)
void *mem_alloc_zeroed(size_t size);          // every byte 0
void *mem_realloc(void *block, size_t size);  // keeps bytes up to the smaller size; null block acts as mem_alloc
int mem_free(void *block);                    // nonzero on success; a null block is accepted (does nothing)
size_t mem_get_alloc_size(void *block);       // usable size of a live block (at least the size asked for)

char *mem_alloc_null_string(const char *text);  // new block with a copy of text, NUL included
buffer buffer_from_null_string(const char *text);
int mem_is_equal(const void *a, const void *b, size_t n);  // 1 when the n bytes are equal, else 0
// New block of a->length + b->length + 1 bytes holding a's text then b's text; a's old block is
// freed (when non-null) and replaced; a->length grows by b->length.
void str_concatenate(buffer *a, const buffer *b);

void mem_copy_from_to(const void *src, void *dst, size_t n);       // regions may overlap
void mem_copy_to_from(void *dst, const void *src, size_t n);       // regions may overlap
void mem_copy_from_to_fast(const void *src, void *dst, size_t n);  // regions must not overlap
void mem_copy_to_from_fast(void *dst, const void *src, size_t n);  // regions must not overlap
void mem_zero(void *buf, size_t n);
void mem_set_bytes(void *buf, int value, size_t n);  // fills with the low byte of value
int mem_check_overflows(void);                       // does nothing, gives 0
int mem_check_all_overflows(void);                   // does nothing, gives 0

// ---------------------------------------------------------------------------------------------
// Growable string. `src` may be null: the bytes are then reserved (content unspecified).

mfstr mfstr_new(int32_t min_capacity);             // capacity 8, doubled while below min_capacity
mfstr mfstr_new_from(int32_t n, const void *src);  // copy of n bytes; capacity a power of two above n, plus 1
void mfstr_add_to_end(mfstr *s, int32_t n, const void *src);
void mfstr_add_to_end_cstr(mfstr *s, const char *text);  // the bytes up to text's NUL; a null text adds nothing
void mfstr_add_to_start(mfstr *s, int32_t n, const void *src);
void mfstr_add_to(mfstr *s, int32_t pos, int32_t n, const void *src);  // pos <= 0: start, pos >= length: end
void mfstr_set_to(mfstr *s, int32_t pos, int32_t n, const void *src);  // overwrite; grows length as needed
void mfstr_remove_from(mfstr *s, int32_t pos, int32_t n);              // clipped to the content; never reallocates
void mfstr_remove_from_end(mfstr *s, int32_t n);
void mfstr_remove_from_start(mfstr *s, int32_t n);
void mfstr_clear(mfstr *s);  // length 0, capacity kept
// The content becomes exactly the n bytes at src (src may point into s); the string is live afterwards.
void mfstr_assign(mfstr *s, int32_t n, const void *src);
void mfstr_assign_cstr(mfstr *s, const char *text);  // a null text leaves the string empty
void mfstr_free(mfstr *s);                           // back to the all-zero record

// ---------------------------------------------------------------------------------------------
// Growable array. The caller passes the same item_size for the whole life of an array.

mfarr _mfarr_new(int32_t item_size, int32_t min_capacity);  // capacity 4, doubled while below min_capacity
void _mfarr_add_to_end(mfarr *a, int32_t item_size, int32_t n, const void *src);
void _mfarr_add_to_start(mfarr *a, int32_t item_size, int32_t n, const void *src);
void _mfarr_add_to(mfarr *a, int32_t item_size, int32_t index, int32_t n, const void *src);
void _mfarr_set_to(mfarr *a, int32_t item_size, int32_t index, int32_t n, const void *src);
void _mfarr_remove_from(mfarr *a, int32_t item_size, int32_t index, int32_t n);
void _mfarr_remove_from_end(mfarr *a, int32_t n);
void _mfarr_remove_from_start(mfarr *a, int32_t item_size, int32_t n);
int32_t _mfarr_index_of_item(const mfarr *a, int32_t item_size, const void *item);  // or -1
void _mfarr_move_items(mfarr *a, int32_t item_size, int32_t from, int32_t to, int32_t n);
void mfarr_free(mfarr *a);

// Typed conveniences over the operations above (T is the item type).
#define mfarr_new(T, min_capacity) _mfarr_new((int32_t)sizeof(T), (min_capacity))
#define mfarr_add_to_end(a, T, n, src) _mfarr_add_to_end((a), (int32_t)sizeof(T), (n), (src))
#define mfarr_add_to_start(a, T, n, src) _mfarr_add_to_start((a), (int32_t)sizeof(T), (n), (src))
#define mfarr_add_to(a, T, index, n, src) _mfarr_add_to((a), (int32_t)sizeof(T), (index), (n), (src))
#define mfarr_set_to(a, T, index, n, src) _mfarr_set_to((a), (int32_t)sizeof(T), (index), (n), (src))
#define mfarr_remove_from(a, T, index, n) _mfarr_remove_from((a), (int32_t)sizeof(T), (index), (n))
#define mfarr_remove_from_end(a, n) _mfarr_remove_from_end((a), (n))
#define mfarr_remove_from_start(a, T, n) _mfarr_remove_from_start((a), (int32_t)sizeof(T), (n))
#define mfarr_index_of_item(a, T, item) _mfarr_index_of_item((a), (int32_t)sizeof(T), (item))
#define mfarr_move_items(a, T, from, to, n) _mfarr_move_items((a), (int32_t)sizeof(T), (from), (to), (n))
// Appends one value (an expression of type T).
#define mfarr_push(a, T, value)                                                                                        \
    do {                                                                                                               \
        T mfarr_push_value_ = (value);                                                                                 \
        _mfarr_add_to_end((a), (int32_t)sizeof(T), 1, &mfarr_push_value_);                                             \
    } while (0)
// Item i of the array pointed to by a, as an lvalue of type T.
#define mfarr_at(a, T, i) (((T *)(a)->data)[(i)])

// Numbers in text (str_to_int, mfstr_add_to_end_int_forced and their kin) have their own module;
// it is included here so that every user of the strings has them at hand.
#include "foundation/numbers.h"
