// The MP4 / QuickTime index reader: walks the file's top-level boxes to its moov, then the video
// track's sample tables (stsz sizes, stss sync samples, stts and ctts times, stsc and stco/co64
// for where each sample lies, mdhd's time scale, the edit list's shift) into packets. Every count
// and offset comes from the file and is checked against the box it is in before it is used.
// Which packets the estimate samples is app/tasks/estimate.h.
#include "app/commands/mp4_index.h"

#include <string.h>

#include "platform/files.h"

namespace {

// A larger index is not read (ffprobe is asked): 32 MB hold some four million samples (a day and
// a half at 30 frames a second), read in a few tens of milliseconds.
const int64_t MOST_MOOV = (int64_t)32 << 20;

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint64_t be64(const uint8_t *p) { return (uint64_t)be32(p) << 32 | be32(p + 4); }
uint32_t fourcc(const char *t) { return be32((const uint8_t *)t); }

struct span {
    const uint8_t *data;
    int64_t size;
};

// The next box of a list: 1 with its type and payload, 0 at the list's end, -1 when malformed.
int next_box(span *list, uint32_t *type, span *payload) {
    if (list->size == 0) return 0;
    if (list->size < 8) return -1;
    uint64_t size = be32(list->data);
    int64_t head = 8;
    if (size == 1) {
        if (list->size < 16) return -1;
        size = be64(list->data + 8);
        head = 16;
    } else if (size == 0) {
        size = (uint64_t)list->size;
    }
    if (size < (uint64_t)head || size > (uint64_t)list->size) return -1;
    *type = be32(list->data + 4);
    payload->data = list->data + head;
    payload->size = (int64_t)size - head;
    list->data += size;
    list->size -= (int64_t)size;
    return 1;
}

// The payload of the only child of `type` (a second one, or a malformed list, counts as none):
// 1 when found, 0 when absent, -1 when malformed or doubled.
int child(span parent, const char *type, span *out) {
    uint32_t want = fourcc(type), t = 0;
    span p = {}, list = parent;
    int found = 0, r = 0;
    while ((r = next_box(&list, &t, &p)) == 1)
        if (t == want) {
            if (found) return -1;
            *out = p;
            found = 1;
        }
    return r < 0 ? -1 : found;
}

// A full box's table: version and flags, then a 32-bit entry count, then `count` entries of
// `entry` bytes each (checked to be there).
bool table(span box, int64_t entry, int64_t skip, uint32_t *count, const uint8_t **at) {
    if (box.size < 8 + skip) return false;
    *count = be32(box.data + 4 + skip);
    *at = box.data + 8 + skip;
    return (int64_t)*count <= (box.size - 8 - skip) / (entry > 0 ? entry : 1);
}

struct track {
    span stbl, elst;
    bool has_elst;
    uint32_t timescale;
};

// The video tracks' tables: false when the moov is malformed or is not what is read here.
bool find_video_track(span moov, int32_t *videos, track *out) {
    span list = moov, p = {};
    uint32_t t = 0;
    int r = 0;
    *videos = 0;
    while ((r = next_box(&list, &t, &p)) == 1) {
        // Fragments add packets that these tables do not hold; a compressed index is not read.
        if (t == fourcc("mvex") || t == fourcc("cmov")) return false;
        if (t != fourcc("trak")) continue;
        span mdia = {}, hdlr = {}, mdhd = {}, minf = {}, stbl = {}, edts = {}, elst = {};
        if (child(p, "mdia", &mdia) != 1 || child(mdia, "hdlr", &hdlr) != 1 || hdlr.size < 12) return false;
        if (be32(hdlr.data + 8) != fourcc("vide")) continue;
        (*videos)++;
        if (child(mdia, "mdhd", &mdhd) != 1 || child(mdia, "minf", &minf) != 1 || child(minf, "stbl", &stbl) != 1)
            return false;
        if (mdhd.size < 4) return false;
        int64_t at = mdhd.data[0] == 1 ? 20 : 12;
        if (mdhd.size < at + 4) return false;
        out->timescale = be32(mdhd.data + at);
        out->stbl = stbl;
        int e = child(p, "edts", &edts);
        if (e < 0) return false;
        out->has_elst = e == 1 && child(edts, "elst", &elst) == 1;
        out->elst = elst;
    }
    return r == 0;
}

// The edit list's shift of the track's times, in its time scale: empty edits first (the track
// starts later), then one edit at the media's time `media_time` at the normal rate. False for any
// other list; `first`, `last` the earliest and latest presentation time (before the shift) the
// samples have, which must lie within the edit.
bool edit_shift(const track &k, uint32_t movie_scale, int64_t first, int64_t last, int64_t *shift) {
    *shift = 0;
    if (!k.has_elst) return true;
    if (k.elst.size < 8) return false;
    bool v1 = k.elst.data[0] == 1;
    int64_t entry = v1 ? 20 : 12;
    uint32_t count = 0;
    const uint8_t *e = nullptr;
    if (!table(k.elst, entry, 0, &count, &e) || count == 0) return false;
    int64_t empty = 0;
    for (uint32_t i = 0; i < count; i++, e += entry) {
        uint64_t duration = v1 ? be64(e) : be32(e);
        int64_t media = v1 ? (int64_t)be64(e + 8) : (int64_t)(int32_t)be32(e + 4);
        uint32_t rate = be32(e + (v1 ? 16 : 8));
        if (media == -1) {
            if (i + 1 == count || duration > ((uint64_t)1 << 40)) return false;
            empty += (int64_t)duration;
            continue;
        }
        if (i + 1 != count || media < 0 || rate != 0x10000 || movie_scale == 0) return false;
        // Samples before the edit's start (or after its end) would be dropped or marked to be
        // thrown away: not read here.
        if (first < media) return false;
        if (duration > 0 && (double)last >= (double)media + (double)duration * k.timescale / movie_scale) return false;
        *shift = empty * (int64_t)k.timescale / movie_scale - media;
        return true;
    }
    return false;
}

// Rounds ticks of `scale` a second up to whole microseconds.
int64_t ticks_to_us(int64_t ticks, uint32_t scale) {
    __int128 num = (__int128)ticks * 1000000;
    __int128 q = num / scale, r = num % scale;
    if (r > 0) q++;
    return (int64_t)q;
}

bool read_track(const track &k, uint32_t movie_scale, int64_t file_size, mfarr *out) {
    if (k.timescale == 0) return false;
    span stsz = {}, stts = {}, ctts = {}, stss = {}, stsc = {}, stco = {}, co64 = {}, stsd = {}, x = {};
    // What this reader cannot take as ffmpeg does: compact sizes, partial sync samples, sample groups
    // (open-GOP random access points count as keyframes there), several sample descriptions.
    if (child(k.stbl, "stz2", &x) != 0 || child(k.stbl, "stps", &x) != 0 || child(k.stbl, "sbgp", &x) != 0)
        return false;
    if (child(k.stbl, "stsd", &stsd) != 1 || stsd.size < 8 || be32(stsd.data + 4) != 1) return false;
    if (child(k.stbl, "stsz", &stsz) != 1 || child(k.stbl, "stts", &stts) != 1 || child(k.stbl, "stsc", &stsc) != 1)
        return false;
    int has_ctts = child(k.stbl, "ctts", &ctts), has_stss = child(k.stbl, "stss", &stss);
    int has_stco = child(k.stbl, "stco", &stco), has_co64 = child(k.stbl, "co64", &co64);
    if (has_ctts < 0 || has_stss < 0 || has_stco < 0 || has_co64 < 0 || has_stco + has_co64 != 1) return false;

    // Sizes.
    if (stsz.size < 12) return false;
    uint32_t fixed = be32(stsz.data + 4);
    uint32_t n = be32(stsz.data + 8);
    const uint8_t *sizes = stsz.data + 12;
    if (fixed == 0 && (int64_t)n > (stsz.size - 12) / 4) return false;
    if (n == 0 || n > (1u << 24)) return false;
    mfarr_remove_from_end(out, out->count);
    mp4_packet none = {0, 0, false};
    for (uint32_t i = 0; i < n; i++) {
        uint32_t b = fixed ? fixed : be32(sizes + 4 * (int64_t)i);
        if (b > 0x7fffffff) return false;
        none.bytes = (int32_t)b;
        mfarr_add_to_end(out, mp4_packet, 1, &none);
    }
    mp4_packet *p = (mp4_packet *)out->data;

    // Where each sample lies: every one must be in the file.
    uint32_t chunks = 0, entries = 0;
    const uint8_t *offsets = nullptr, *e = nullptr;
    bool wide = has_co64 == 1;
    if (!table(wide ? co64 : stco, wide ? 8 : 4, 0, &chunks, &offsets)) return false;
    if (!table(stsc, 12, 0, &entries, &e) || entries == 0 || be32(e) != 1) return false;
    uint32_t sample = 0;
    for (uint32_t i = 0; i < entries; i++) {
        uint32_t from = be32(e + 12 * (int64_t)i), per = be32(e + 12 * (int64_t)i + 4);
        uint32_t to = i + 1 < entries ? be32(e + 12 * (int64_t)(i + 1)) : chunks + 1;
        if (from < 1 || to < from || to > chunks + 1) return false;
        for (uint32_t c = from; c < to; c++) {
            uint64_t at = wide ? be64(offsets + 8 * (int64_t)(c - 1)) : be32(offsets + 4 * (int64_t)(c - 1));
            for (uint32_t s = 0; s < per; s++, sample++) {
                if (sample >= n) return false;
                at += (uint64_t)p[sample].bytes;
                if (at > (uint64_t)file_size) return false;  // cut short
            }
        }
    }
    if (sample != n) return false;

    // Decoding times, then presentation times.
    uint32_t runs = 0;
    if (!table(stts, 8, 0, &runs, &e)) return false;
    int64_t dts = 0;
    uint32_t at = 0;
    int64_t *times = (int64_t *)mem_alloc(sizeof(int64_t) * n);
    bool ok = true;
    for (uint32_t i = 0; i < runs && ok; i++) {
        uint32_t count = be32(e + 8 * (int64_t)i), delta = be32(e + 8 * (int64_t)i + 4);
        if (count > n - at || delta > 0x7fffffff) ok = false;
        for (uint32_t j = 0; ok && j < count; j++, at++) {
            times[at] = dts;
            dts += delta;
        }
    }
    ok = ok && at == n;
    if (ok && has_ctts == 1) {
        if (!table(ctts, 8, 0, &runs, &e)) ok = false;
        at = 0;
        for (uint32_t i = 0; ok && i < runs; i++) {
            uint32_t count = be32(e + 8 * (int64_t)i);
            int32_t offset = (int32_t)be32(e + 8 * (int64_t)i + 4);
            if (count > n - at || offset < 0) ok = false;  // negative offsets shift the decoding times
            for (uint32_t j = 0; ok && j < count; j++, at++) times[at] += offset;
        }
        ok = ok && at == n;
    }
    int64_t first = INT64_MAX, last = 0, shift = 0;
    for (uint32_t i = 0; ok && i < n; i++) {
        if (times[i] < first) first = times[i];
        if (times[i] > last) last = times[i];
    }
    ok = ok && edit_shift(k, movie_scale, first, last, &shift);
    for (uint32_t i = 0; ok && i < n; i++) p[i].us = ticks_to_us(times[i] + shift, k.timescale);
    mem_free(times);
    if (!ok) return false;

    // Sync samples: every one without the table.
    uint32_t keys = 0;
    if (has_stss != 1) {
        for (uint32_t i = 0; i < n; i++) p[i].key = true;
    } else {
        if (!table(stss, 4, 0, &keys, &e)) return false;
        for (uint32_t i = 0; i < keys; i++) {
            uint32_t s = be32(e + 4 * (int64_t)i);
            if (s < 1 || s > n) return false;
            p[s - 1].key = true;
        }
    }
    return true;
}

}  // namespace

int mp4_video_packets(const uint8_t *moov, int64_t size, int64_t file_size, int32_t video_index, mfarr *out) {
    mfarr_remove_from_end(out, out->count);
    span m = {moov, size}, mvhd = {};
    if (video_index != 0 || !moov || size <= 0 || child(m, "mvhd", &mvhd) != 1 || mvhd.size < 4) return 1;
    int64_t at = mvhd.data[0] == 1 ? 20 : 12;
    if (mvhd.size < at + 4) return 1;
    uint32_t movie_scale = be32(mvhd.data + at);
    track k = {};
    int32_t videos = 0;
    if (!find_video_track(m, &videos, &k) || videos != 1 || !read_track(k, movie_scale, file_size, out)) {
        mfarr_remove_from_end(out, out->count);
        return 1;
    }
    return 0;
}

int mp4_read_video_packets(const char *path, int32_t video_index, mfarr *out) {
    mfarr_remove_from_end(out, out->count);
    int64_t file_size = -1, modified = 0, handle = 0;
    if (fs_get_file_stamp(path, &file_size, &modified) != 0 || file_size < 16) return 1;
    if (fs_open_read(path, &handle) != 0) return 1;
    int64_t at = 0, moov_at = -1, moov_size = 0;
    bool refused = false;
    for (int32_t boxes = 0; at < file_size && !refused; boxes++) {
        uint8_t head[16];
        int64_t got = 0, want = file_size - at < 16 ? file_size - at : 16;
        if (fs_seek(handle, at) != 0) break;
        while (got < want) {
            int64_t r = fs_read_some(handle, head + got, want - got);
            if (r <= 0) break;
            got += r;
        }
        if (got < 8) break;
        uint64_t size = be32(head);
        uint32_t type = be32(head + 4);
        int64_t header = 8;
        if (size == 1) {
            if (got < 16) break;
            size = be64(head + 8);
            header = 16;
        } else if (size == 0) {
            size = (uint64_t)(file_size - at);
        }
        // An MP4 or QuickTime file starts with one of these; fragments are not read here.
        static const char *const first[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
        bool known = false;
        for (const char *f : first) known = known || type == fourcc(f);
        if ((boxes == 0 && !known) || type == fourcc("moof") || type == fourcc("mfra") || type == fourcc("sidx"))
            refused = true;
        if (size < (uint64_t)header || size > (uint64_t)(file_size - at)) refused = true;  // cut short
        if (refused) break;
        if (type == fourcc("moov")) {
            if (moov_at >= 0) refused = true;
            moov_at = at + header;
            moov_size = (int64_t)size - header;
        }
        at += (int64_t)size;
    }
    if (refused || moov_at < 0 || at != file_size || moov_size > MOST_MOOV) {
        fs_close(handle);
        return 1;
    }
    uint8_t *moov = (uint8_t *)mem_alloc((size_t)(moov_size > 0 ? moov_size : 1));
    int64_t got = 0;
    if (fs_seek(handle, moov_at) == 0)
        while (got < moov_size) {
            int64_t r = fs_read_some(handle, moov + got, moov_size - got);
            if (r <= 0) break;
            got += r;
        }
    fs_close(handle);
    int r = got == moov_size ? mp4_video_packets(moov, moov_size, file_size, video_index, out) : 1;
    mem_free(moov);
    return r;
}
