// mfstr and mfarr editing: arbitrary sequences of operations with arbitrary (also negative and
// out-of-range) positions and counts, checked against a plain byte model after every step.
// Sources may be a fixed pattern, null (reserved bytes) or the container's own bytes.
// fuzz-sources: foundation/memory.cpp
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "foundation/memory.h"

// Runs one string and one array of three-byte items through up to 64 edits decoded from the input,
// and repeats each edit on a std::string that serves as the model. The model functions work in
// units, one byte for the string and ITEM bytes for the array, so both containers share them.
// After a step, size, content, capacity and the string's terminator are compared, and a difference
// aborts so that the fuzzer records the input.
static const int32_t ITEM = 3;  // array item size in bytes
// Counts are at most 32767, so the largest source is 98301 bytes and fits well inside. The letters
// repeat every 26 bytes, which is not a multiple of three, so neighbouring items differ.
static char PATTERN[3 * 70000];

struct reader {
    const uint8_t *p;
    size_t left;
    // Reads big-endian and yields zero bytes once the input is used up, so a step cut short still
    // gets defined values. Callers cast two-byte results to int16_t to get negatives: FF FE is
    // 65534, which becomes -2.
    int take(int bytes) {
        int v = 0;
        for (int i = 0; i < bytes; i++) {
            v = (v << 8) | (left ? *p : 0);
            if (left) {
                p++;
                left--;
            }
        }
        return v;
    }
};

// The operations' rules on a byte model, in units of `unit` bytes.
static void model_insert(std::string &m, int unit, int64_t pos, int64_t n, const std::string &src) {
    int64_t count = (int64_t)m.size() / unit;
    // Inserting clamps the position to either end instead of rejecting it.
    if (pos < 0) pos = 0;
    if (pos > count) pos = count;
    m.insert((size_t)(pos * unit), src.substr(0, (size_t)(n * unit)));
}

static void model_remove(std::string &m, int unit, int64_t pos, int64_t n) {
    int64_t count = (int64_t)m.size() / unit;
    if (pos >= count) return;
    if (pos < 0) {
        // The part of the range before the start is dropped: position -2 with count 5 removes
        // three units from 0.
        n += pos;
        pos = 0;
    }
    if (n <= 0) return;
    if (pos + n < count) m.erase((size_t)(pos * unit), (size_t)(n * unit));
    else m.resize((size_t)(pos * unit));
}

static void model_set(std::string &m, int unit, int64_t pos, int64_t n, const std::string &src) {
    if (pos < 0) {
        // A negative position pushes the old content right and zero-fills the gap: setting "x" at
        // -2 in "abc" gives x, a zero byte, then abc.
        m.insert(0, std::string((size_t)(-pos * unit), '\0'));
        pos = 0;
    }
    // Writing beyond the end also leaves zero bytes between the old end and the new data.
    if ((pos + n) * unit > (int64_t)m.size()) m.resize((size_t)((pos + n) * unit), '\0');
    m.replace((size_t)(pos * unit), (size_t)(n * unit), src.substr(0, (size_t)(n * unit)));
}

static void model_move(std::string &m, int unit, int64_t from, int64_t to, int64_t n) {
    int64_t count = (int64_t)m.size() / unit;
    // Unlike insert and remove, a move with any part out of range does nothing. Requiring to + n
    // <= count also keeps the insert position inside the shortened string.
    if (from == to || from < 0 || n <= 0 || from >= count || to < 0 || to + n > count || from + n > count) return;
    std::string moved = m.substr((size_t)(from * unit), (size_t)(n * unit));
    m.erase((size_t)(from * unit), (size_t)(n * unit));
    // The target index applies after the block has been taken out: moving two units of "abcde"
    // from 0 to 2 gives "cdabe".
    m.insert((size_t)(to * unit), moved);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Static storage starts as zeros and the fill writes only letters, so the first byte tells
    // whether it was already done by an earlier run.
    if (!PATTERN[0])
        for (size_t i = 0; i < sizeof PATTERN; i++) PATTERN[i] = (char)('a' + i % 26);
    reader r = {data, size};
    // One start is all zeros with null data, which the operations must accept like a container
    // made by the constructors. The other takes an initial capacity for each, possibly negative.
    bool zero_start = r.take(1) & 1;
    mfstr s = zero_start ? mfstr{0, 0, nullptr} : mfstr_new((int16_t)r.take(2));
    mfarr a = zero_start ? mfarr{0, 0, nullptr} : _mfarr_new(ITEM, (int16_t)r.take(2));
    std::string ms, ma;
    int steps = 0;
    while (r.left && steps++ < 64) {
        int op = r.take(1);
        // The top three bits choose the source and the low five the operation: 0x50 is source 2
        // with operation 16, an append to the array from its own items.
        int kind = op >> 5;  // 0..7: which source
        op &= 31;
        int32_t pos = (int16_t)r.take(2);
        int32_t n = (int16_t)r.take(2);
        // Does double duty: the target of a move, and the offset for a source inside the
        // container. All three numbers are read whatever the operation, so a step uses seven input
        // bytes.
        int32_t to = (int16_t)r.take(2);
        bool on_array = op >= 16;
        std::string &m = on_array ? ma : ms;
        int unit = on_array ? ITEM : 1;
        int64_t count = (int64_t)m.size() / unit;
        // Source: own bytes (when they hold n units from an offset), null, or the pattern.
        const char *src = PATTERN;
        int64_t nn = n < 0 ? 0 : n;
        if (kind == 1) src = nullptr;
        if (kind == 2 && count > 0) {
            int64_t off = (uint16_t)to % count;
            // If n units do not fit from this offset, the pattern stays the source; otherwise the
            // call would be told to read past the content.
            if (off + nn <= count) src = (on_array ? (const char *)a.data : s.data) + off * unit;
        }
        // Copied before the operation runs, because an edit can shift or reallocate the very bytes
        // that src points to.
        std::string src_bytes = src ? std::string(src, (size_t)(nn * unit)) : std::string();
        int32_t cap_before = on_array ? a.capacity : s.capacity;
        // Marks operations that must leave the capacity exactly as it was. Moving items counts
        // too, though nothing is removed.
        bool removal = false;
        switch (op) {
            case 0:
                mfstr_add_to_end(&s, n, src);
                if (n >= 1) model_insert(m, 1, count, n, src_bytes);
                break;
            case 1:
                mfstr_add_to_start(&s, n, src);
                if (n >= 1) model_insert(m, 1, 0, n, src_bytes);
                break;
            case 2:
                mfstr_add_to(&s, pos, n, src);
                if (n >= 1) model_insert(m, 1, pos, n, src_bytes);
                break;
            case 3:
                mfstr_set_to(&s, pos, n, src);
                // With a null source the model is left alone here and takes over the container's
                // bytes after the switch.
                if (n >= 1 && src) model_set(m, 1, pos, n, src_bytes);
                break;
            case 4:
                mfstr_remove_from(&s, pos, n);
                model_remove(m, 1, pos, n);
                removal = true;
                break;
            case 5:
                mfstr_remove_from_end(&s, n);
                if (n > 0) m.resize(n >= count ? 0 : (size_t)(count - n));
                removal = true;
                break;
            case 6:
                mfstr_remove_from_start(&s, n);
                if (n > 0) m.erase(0, (size_t)(n >= count ? count : n));
                removal = true;
                break;
            case 7:
                mfstr_clear(&s);
                m.clear();
                removal = true;
                break;
            case 16:
                _mfarr_add_to_end(&a, ITEM, n, src);
                if (n >= 1) model_insert(m, ITEM, count, n, src_bytes);
                break;
            case 17:
                _mfarr_add_to_start(&a, ITEM, n, src);
                if (n >= 1) model_insert(m, ITEM, 0, n, src_bytes);
                break;
            case 18:
                _mfarr_add_to(&a, ITEM, pos, n, src);
                if (n >= 1) model_insert(m, ITEM, pos, n, src_bytes);
                break;
            case 19:
                _mfarr_set_to(&a, ITEM, pos, n, src);
                if (n >= 1 && src) model_set(m, ITEM, pos, n, src_bytes);
                break;
            case 20:
                _mfarr_remove_from(&a, ITEM, pos, n);
                model_remove(m, ITEM, pos, n);
                removal = true;
                break;
            case 21:
                _mfarr_remove_from_end(&a, n);
                if (n > 0) m.resize((size_t)((n >= count ? 0 : count - n) * ITEM));
                removal = true;
                break;
            case 22:
                _mfarr_remove_from_start(&a, ITEM, n);
                if (n > 0) m.erase(0, (size_t)((n >= count ? count : n) * ITEM));
                removal = true;
                break;
            case 23:
                _mfarr_move_items(&a, ITEM, pos, to, n);
                model_move(m, ITEM, pos, to, n);
                removal = true;
                break;
            case 24: {
                // Wraps the position onto an existing item so that the search usually has
                // something to find; an empty array looks for "zzz" and must return -1.
                int32_t at = count ? (int32_t)((uint16_t)pos % count) : 0;
                int32_t want = -1;
                std::string item = count ? m.substr((size_t)at * ITEM, ITEM) : std::string("zzz");
                for (int64_t i = 0; i < count; i++)
                    if (m.compare((size_t)i * ITEM, ITEM, item) == 0) {
                        // Equal items can occur more than once, and the lowest index is the
                        // expected answer.
                        want = (int32_t)i;
                        break;
                    }
                if (_mfarr_index_of_item(&a, ITEM, item.data()) != want) abort();
                break;
            }
            // Unused operation numbers go straight to the next step, but still count towards the
            // 64.
            default: continue;
        }
        // Reserved bytes (null source) hold whatever the container has: take them into the model.
        if (!src && !removal) {
            // The adopted bytes belong to the model from here on, so later steps must preserve
            // them like any others.
            if (on_array) m.assign((const char *)a.data, (size_t)a.count * ITEM);
            else m.assign(s.data ? s.data : "", (size_t)s.length);
        }
        int32_t cap_after = on_array ? a.capacity : s.capacity;
        if (removal && cap_after != cap_before) abort();
        // Growth is allowed for the other operations, but shrinking is not.
        if (cap_after < cap_before) abort();
        if (on_array) {
            // Array capacity is counted in items with no extra slot, while the string below needs
            // one more byte for its NUL.
            if ((int64_t)a.count * ITEM != (int64_t)m.size() || a.capacity < a.count) abort();
            if (a.count && memcmp(a.data, m.data(), m.size()) != 0) abort();
        } else {
            if (s.length != (int64_t)m.size()) abort();
            // Data may still be null after a zero start; the length check above has then already
            // required the model to be empty.
            if (s.data) {
                if (s.capacity < s.length + 1 || s.data[s.length] != 0) abort();
                if (memcmp(s.data, m.data(), m.size()) != 0) abort();
            }
        }
    }
    mfstr_free(&s);
    mfarr_free(&a);
    return 0;
}
