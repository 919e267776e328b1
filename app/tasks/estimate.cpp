// The size estimate as a chain of tools run one at a time by polling: the packets of the stretch
// (sizes, keyframe flags and times; nothing decoded) are read from an MP4 or MOV file's own index
// (app/commands/mp4_index.h), else ffprobe lists them; estimate_choose_places picks the runs'
// keyframes from them, one ffmpeg run decodes a short run of frames from each of those keyframes
// (one decoder thread, so that nothing is decoded ahead and thrown away) through the same filters
// as step 1 into a folder of the sample's own, and the chosen route's own command, built for that
// folder, encodes them. Where the frames are not kept yet and that command is ffmpeg's, the two
// are joined into one ffmpeg run (one start of the tool less) that writes the same frames and the
// same encoded sample. The encoded runs' frames are read from the file where its format lets
// them be (GIF, WebP, APNG, WebM); for the others (MP4) the first frames of each run are copied
// into a second folder and encoded apart, in the same ffmpeg run as the runs. Each pass of the
// frame loop looks once at the running tool. A change of the settings kills the running tool and
// starts the wait again; the packets (per clip and stretch) and the decoded frames (per
// extraction command) are kept for the next estimate.
#include "app/tasks/estimate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/mp4_index.h"
#include "app/commands/result_info.h"
#include "app/commands/routes.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/export.h"
#include "app/tasks/task.h"
#include "foundation/cmdline.h"
#include "platform/files.h"

enum estimate_stage : uint8_t {
    STAGE_IDLE = 0,     // nothing to do (no video, a result, or given up)
    STAGE_WAITING = 1,  // settings changed; starts half a second after the last change
    STAGE_PACKETS = 2,  // ffprobe lists the stretch's packets
    STAGE_EXTRACT = 3,  // ffmpeg writes the runs of frames
    STAGE_ENCODE = 4,   // the route encodes the runs
    STAGE_LEADS = 5,    // the route encodes the runs' leads (a format whose frames are not read from its bytes)
    STAGE_ONE_RUN = 6,  // one ffmpeg writes the runs of frames and encodes them
};

bool estimate_in_one_run = true;

static const double QUIET_MS = 500.0;
static const int64_t SMOOTH_US = 250000;  // packets this near a run tell how much it changes
// Of a step's bytes, what a frame costs without change: the real exports of a still clip with a
// burst of motion spend 1 % (gifski, WebP, VP9) to 7 % (APNG, ImageMagick's GIF) of a moving
// frame on each still one, most of it where the clip's own keyframes code the picture anew.
static const double STILL_SHARE = 0.04;
static const double LISTED_FRAMES = 600;   // a stretch of more frames is listed in windows:
static const int32_t WINDOWS = 20;         // this many, spread over it,
static const int32_t WINDOW_PACKETS = 30;  // of this many packets from a keyframe each

// The programs whose first frames cost more than those after them, however the pictures change,
// and how many: gifski's first four (in every file it writes, the second to fourth cost a third
// more than the fifth on).
static const struct {
    const char *program;
    int32_t frames;
} SETTLES_OVER[] = {
    {"gifski", 4},
};

// How often an encoder starts a keyframe of its own when the command does not say ("-g"): every
// this many frames.
static const struct {
    const char *encoder;
    int32_t every;
} KEYFRAME_EVERY[] = {
    {"libx264", 250},
    {"libvpx-vp9", 128},
};

struct estimate_task {
    estimate_stage stage;
    double changed_at;
    task_tool tool;  // the running step's tool
    mfstr folder;    // frames_path without its "/" + "_estimate/"
    mfstr command, scratch;
    mfstr encoded_path;              // the file the route writes for the running sample
    mfstr leads_path;                // and for the leads, when the same run encodes both
    bool both;                       // the running encode writes both
    mfstr signature, signature_now;  // the two commands the estimate is for, and those of now
    mfstr packets_for;               // the ffprobe command whose packets are kept ("" none)
    bool indexed;                    // they were read from the clip's own index (MP4, MOV)
    mfarr packets;                   // estimate_packet: the stretch's, as listed
    mfstr extracted;                 // the extraction command whose frames are in sample a ("" none)
    int64_t runs_bytes, leads_bytes, header_bytes;
    int64_t frames;
    int32_t runs, run_frames;  // the runs sampled and the frames of each
    int32_t lead;              // the frames at the start of each run that count as its lead
    int64_t frame_bytes[ESTIMATE_RUNS * ESTIMATE_RUN_FRAMES];  // each frame's, when the format tells them
    bool frames_read;                                          // frame_bytes holds the runs' frames
    int64_t key_bytes;  // the first frame (a keyframe) of the runs' encode where the file tells it apart; 0 unknown
    int32_t key_every;  // the encoder's keyframe interval in frames; 0 none
    estimate_place at[ESTIMATE_RUNS];
    int64_t result;  // meaningful while known
    bool known;
    estimate_sample sample;
};

static estimate_task sample_run = {};

static void ensure_strings(void) {
    mfstr *all[] = {&sample_run.folder,        &sample_run.command,     &sample_run.scratch,
                    &sample_run.encoded_path,  &sample_run.leads_path,  &sample_run.signature,
                    &sample_run.signature_now, &sample_run.packets_for, &sample_run.extracted};
    for (mfstr *m : all)
        if (!m->data) *m = mfstr_new(256);
    if (!sample_run.packets.data) sample_run.packets = mfarr_new(estimate_packet, 64);
}

static void kill_tool(void) { task_stop(&sample_run.tool); }

// A stopped extraction (alone or in one run with the encode) may have left some of its frames:
// they are not the kept ones.
static void forget_frames_cut_short(void) {
    if (sample_run.stage == STAGE_EXTRACT || sample_run.stage == STAGE_ONE_RUN) mfstr_clear(&sample_run.extracted);
}

void estimate_settings_changed(void) {
    // What the export would run stands for the settings: unchanged commands keep the estimate.
    ensure_strings();
    build_frames_command(&sample_run.signature_now);
    mfstr_add_to_end_cstr(&sample_run.signature_now, "\n");
    build_route_command(output_route, &sample_run.scratch);
    mfstr_add_to_end(&sample_run.signature_now, sample_run.scratch.length, sample_run.scratch.data);
    if (sample_run.stage != STAGE_IDLE || sample_run.known) {
        if (sample_run.signature.length == sample_run.signature_now.length &&
            memcmp(sample_run.signature.data, sample_run.signature_now.data, (size_t)sample_run.signature.length) == 0)
            return;
    }
    mfstr_assign(&sample_run.signature, sample_run.signature_now.length, sample_run.signature_now.data);
    kill_tool();
    forget_frames_cut_short();
    sample_run.known = false;
    bool loaded = size_estimate && video.path.data && video.path.length > 0 && video.duration > 0;
    sample_run.stage = loaded ? STAGE_WAITING : STAGE_IDLE;
    sample_run.changed_at = task_clock_ms();
}

void estimate_begin_now(void) {
    bool setting = size_estimate;
    size_estimate = true;
    estimate_settings_changed();
    size_estimate = setting;
    if (sample_run.stage == STAGE_WAITING) sample_run.changed_at = task_clock_ms() - QUIET_MS;
}

void estimate_cancel(void) {
    kill_tool();
    forget_frames_cut_short();
    sample_run.known = false;
    sample_run.stage = STAGE_IDLE;
}

bool estimate_pending(void) { return sample_run.stage != STAGE_IDLE; }
int32_t estimate_wait_ms(void) { return estimate_pending() ? 10 : 0; }
int64_t estimate_bytes(void) { return sample_run.known ? sample_run.result : -1; }
estimate_sample estimate_last_sample(void) { return sample_run.sample; }

void estimate_text_for(mfstr *out, int64_t bytes) {
    char text[48];
    double b = (double)bytes;
    if (b >= 999500.0) snprintf(text, sizeof text, "\xE2\x89\x88 %.1f MB", b / 1e6);
    else if (b >= 999.5) snprintf(text, sizeof text, "\xE2\x89\x88 %.0f kB", b / 1e3);
    else snprintf(text, sizeof text, "\xE2\x89\x88 %lld B", (long long)(bytes > 0 ? bytes : 0));
    mfstr_add_to_end_cstr(out, text);
}

void estimate_append_text(mfstr *out) {
    if (sample_run.known) estimate_text_for(out, sample_run.result);
}

// ---- Where the runs go (pure) ----

static int by_time(const void *a, const void *b) {
    int64_t x = ((const estimate_packet *)a)->us, y = ((const estimate_packet *)b)->us;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The stretch's packets in time order, into `out` (an mfarr of estimate_packet).
static void stretch_packets(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                            mfarr *out) {
    for (int32_t i = 0; i < count; i++)
        if (packets[i].us >= start_us && packets[i].us < end_us) mfarr_add_to_end(out, estimate_packet, 1, packets + i);
    if (out->count > 1) qsort(out->data, (size_t)out->count, sizeof(estimate_packet), by_time);
}

// The mean bytes of the packets that are not keyframes (of all of them when every one is).
static double change_bytes(const estimate_packet *p, int32_t n) {
    double sum = 0, all = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        all += p[i].bytes;
        if (!p[i].key) sum += p[i].bytes, count++;
    }
    if (count > 0) return sum / count;
    return n > 0 ? all / n : 0;
}

// The stretch's packets as the places are chosen and the stretch is divided by them: each weighs
// its bytes, a keyframe those of a typical changing frame (a keyframe's own cost tells nothing of
// change) unless every packet is one.
struct weighed_stretch {
    mfarr in;  // estimate_packet: the stretch's, in time order (the caller frees it)
    bool all_keys;
    double typical, total;
};

static weighed_stretch weigh_stretch(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us) {
    weighed_stretch w = {mfarr_new(estimate_packet, count > 0 ? count : 1), true, 0, 0};
    stretch_packets(packets, count, start_us, end_us, &w.in);
    const estimate_packet *p = (const estimate_packet *)w.in.data;
    w.typical = change_bytes(p, w.in.count);
    for (int32_t i = 0; i < w.in.count; i++) w.all_keys = w.all_keys && p[i].key;
    for (int32_t i = 0; i < w.in.count; i++) w.total += p[i].key && !w.all_keys ? w.typical : p[i].bytes;
    return w;
}

static double packet_weight(const weighed_stretch &w, int32_t i) {
    const estimate_packet *p = (const estimate_packet *)w.in.data + i;
    return p->key && !w.all_keys ? w.typical : p->bytes;
}

void estimate_choose_places(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                            int64_t run_us, int32_t runs, estimate_place *out) {
    if (runs <= 0) return;
    int64_t last_start = end_us - run_us > start_us ? end_us - run_us : start_us;
    weighed_stretch w = weigh_stretch(packets, count, start_us, end_us);
    mfarr in = w.in;
    const estimate_packet *p = (const estimate_packet *)in.data;
    int32_t n = in.count;
    double total = w.total;
    bool *taken = (bool *)calloc((size_t)(n > 0 ? n : 1), sizeof(bool));
    for (int32_t r = 0; r < runs; r++) {
        // The middle of part r: where the running sum of the bytes reaches (r + 1/2) / runs.
        int64_t middle = start_us + (end_us - start_us) * (2 * r + 1) / (2 * runs);
        if (n > 0 && total > 0) {
            double want = total * (2 * r + 1) / (2.0 * runs), sum = 0;
            for (int32_t i = 0; i < n; i++) {
                sum += packet_weight(w, i);
                middle = p[i].us;
                if (sum >= want) break;
            }
        }
        int64_t wanted = middle - run_us / 2;
        if (wanted > last_start) wanted = last_start;
        if (wanted < start_us) wanted = start_us;
        int32_t best = -1;
        for (int32_t i = 0; i < n; i++) {
            if (!p[i].key || taken[i] || p[i].us > last_start) continue;
            int64_t d = p[i].us > wanted ? p[i].us - wanted : wanted - p[i].us;
            int64_t b = best < 0 ? 0 : (p[best].us > wanted ? p[best].us - wanted : wanted - p[best].us);
            if (best < 0 || d < b) best = i;
        }
        if (best >= 0) {
            taken[best] = true;
            out[r] = {p[best].us, true};
        } else {
            out[r] = {wanted, false};
        }
    }
    free(taken);
    mfarr_free(&in);
    // In time order (ties keep theirs).
    for (int32_t i = 1; i < runs; i++)
        for (int32_t j = i; j > 0 && out[j].us < out[j - 1].us; j--) {
            estimate_place t = out[j];
            out[j] = out[j - 1];
            out[j - 1] = t;
        }
}

// The mean bytes of the changing frames within a quarter of a second of a run at `at`, of the
// packets [0, n) in time order; 0 when none is that near.
static double near_bytes(const estimate_packet *p, int32_t n, int64_t at, int64_t run_us) {
    int64_t middle = at + run_us / 2;
    int64_t half = run_us / 2 > SMOOTH_US ? run_us / 2 : SMOOTH_US;
    int32_t from = 0, to = 0;
    for (int32_t i = 0; i < n; i++) {
        if (p[i].us < middle - half) from = i + 1;
        if (p[i].us <= middle + half) to = i + 1;
    }
    return to > from ? change_bytes(p + from, to - from) : 0;
}

// A ratio of change kept within 1/4 .. 4; a frame costs some bytes however little it changes
// (its headers, what the encoder sends again): that share of a step does not go with the change.
static double kept_scale(double ratio) {
    ratio = ratio < 0.25 ? 0.25 : ratio > 4.0 ? 4.0 : ratio;
    return STILL_SHARE + (1.0 - STILL_SHARE) * ratio;
}

double estimate_motion_scale(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                             const estimate_place *places, int32_t runs, int64_t run_us) {
    mfarr in = mfarr_new(estimate_packet, count > 0 ? count : 1);
    stretch_packets(packets, count, start_us, end_us, &in);
    const estimate_packet *p = (const estimate_packet *)in.data;
    int32_t n = in.count;
    double whole = change_bytes(p, n), near = 0;
    int32_t counted = 0;
    for (int32_t r = 0; r < runs && n > 0; r++) {
        double bytes = near_bytes(p, n, places[r].us, run_us);
        if (bytes > 0) near += bytes, counted++;
    }
    mfarr_free(&in);
    if (counted == 0 || !(whole > 0) || !(near > 0)) return 1.0;
    return kept_scale(whole / (near / counted));
}

void estimate_part_scales(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                          const estimate_place *places, int32_t runs, int64_t run_us, double *share, double *scale) {
    for (int32_t r = 0; r < runs; r++) share[r] = 1.0 / runs, scale[r] = 1.0;
    weighed_stretch w = weigh_stretch(packets, count, start_us, end_us);
    mfarr in = w.in;
    const estimate_packet *p = (const estimate_packet *)in.data;
    int32_t n = in.count;
    double total = w.total;
    if (n > 0 && total > 0 && runs > 0) {
        // Part r: the packets whose bytes' running sum lies between r / runs and (r + 1) / runs
        // of the whole (each at its middle), as the places were chosen.
        int32_t *part_of = (int32_t *)calloc((size_t)n, sizeof(int32_t));
        double sum = 0;
        for (int32_t i = 0; i < n; i++) {
            double bytes = packet_weight(w, i);
            int32_t r = (int32_t)((sum + bytes / 2) * runs / total);
            part_of[i] = r < 0 ? 0 : r >= runs ? runs - 1 : r;
            sum += bytes;
        }
        mfarr part = mfarr_new(estimate_packet, n);
        for (int32_t r = 0; r < runs; r++) {
            mfarr_remove_from_end(&part, part.count);
            for (int32_t i = 0; i < n; i++)
                if (part_of[i] == r) mfarr_add_to_end(&part, estimate_packet, 1, p + i);
            share[r] = (double)part.count / n;
            double near = near_bytes(p, n, places[r].us, run_us);
            // A part of keyframes only tells nothing of change.
            bool changing = false;
            for (int32_t i = 0; i < part.count; i++) changing = changing || !((estimate_packet *)part.data)[i].key;
            double mean = change_bytes((const estimate_packet *)part.data, part.count);
            scale[r] = changing && near > 0 && mean > 0 ? kept_scale(mean / near) : 1.0;
        }
        mfarr_free(&part);
        free(part_of);
    }
    mfarr_free(&in);
}

// ---- Where the sample lives ----

// sample_run.scratch = the folder of sample `which` ("a/", "b/").
static void sample_folder(int32_t which) {
    mfstr_assign_cstr(&sample_run.scratch, sample_run.folder.data);
    char sub[3] = {(char)('a' + which), '/', 0};
    mfstr_add_to_end_cstr(&sample_run.scratch, sub);
}

// sample_run.scratch = frame file `number` of sample `which`.
static void frame_file(int32_t which, int32_t number) {
    sample_folder(which);
    char name[40];
    snprintf(name, sizeof name, "frame_%0*d.png", (int)frame_number_digits(), (int)number);
    mfstr_add_to_end_cstr(&sample_run.scratch, name);
}

// sample_run.folder = the sample's folder; false when there is no frames folder to put it beside.
static bool sample_folder_name(void) {
    mfstr_assign_cstr(&sample_run.folder, frames_path.data ? frames_path.data : "");
    while (sample_run.folder.length > 0 && sample_run.folder.data[sample_run.folder.length - 1] == '/')
        sample_run.folder.length--;
    sample_run.folder.data[sample_run.folder.length] = 0;
    if (sample_run.folder.length == 0) return false;
    mfstr_add_to_end_cstr(&sample_run.folder, "_estimate/");
    return true;
}

static bool prepare_folders(void) {
    if (!sample_folder_name()) return false;
    if (folder_create(sample_run.folder.data) != 0) return false;
    for (int32_t which = 0; which < 2; which++) {
        sample_folder(which);
        if (folder_create(sample_run.scratch.data) != 0) return false;
    }
    return true;
}

// ---- The runs ----

// How many runs of how many frames the stretch's `frames` give: ESTIMATE_RUNS runs of
// ESTIMATE_RUN_FRAMES where it holds them, shorter runs in a short stretch (one run of one frame
// for a one-frame stretch).
static void choose_runs(int64_t frames) {
    sample_run.run_frames = ESTIMATE_RUN_FRAMES;
    sample_run.runs = ESTIMATE_RUNS;
    while (sample_run.run_frames > 1 && (int64_t)sample_run.runs * sample_run.run_frames > frames)
        sample_run.run_frames--;
    if (frames < 2) sample_run.runs = 1;
    // The first step after a run's start costs more than the steps after it (an encoder that
    // looks at the frames around has not yet seen any): each run's first two frames are its lead,
    // counted once, and the steps after them are measured apart.
    sample_run.lead = sample_run.run_frames >= 3 ? 2 : sample_run.run_frames - 1;
}

// A run's length in microseconds at the rate the frames are written.
static int64_t run_us(void) {
    double rate = route_frames_rate();
    return rate > 0 ? (int64_t)(sample_run.run_frames * 1e6 / rate) + 1 : 100000;
}

// Appends microseconds as seconds with six decimals.
static void add_seconds(mfstr *c, int64_t us) {
    char text[40];
    if (us < 0) us = 0;
    snprintf(text, sizeof text, "%lld.%06lld", (long long)(us / 1000000), (long long)(us % 1000000));
    mfstr_add_to_end_cstr(c, text);
}

// The same with a sign (ffprobe reads "-0.080000"): for a file whose time stamps start below 0.
static void add_signed_seconds(mfstr *c, int64_t us) {
    if (us < 0) mfstr_add_to_end_cstr(c, "-");
    add_seconds(c, us < 0 ? -us : us);
}

static bool start(const char *command) {
    sample_run.sample.tools++;
    return task_start(&sample_run.tool, command) == 0;
}

// ffprobe listing the stretch's packets: all of them, or in a long stretch those of windows
// spread over it (each from the keyframe at or before its time: how much is read stays bounded
// however long the stretch or far apart its keyframes). ffprobe seeks and lists by the file's own
// time stamps, which start where the file does (about 1.4 s into an MPEG-TS file), while the
// stretch, and ffmpeg's -ss, count from that start: the intervals are moved by it, and
// read_packets moves the listed times back.
static void build_packets_command(mfstr *c) {
    mfstr_assign_cstr(c, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(c, " -v error -select_streams v:");
    mfstr_add_to_end_int_forced(c, video.stream_index > 0 ? video.stream_index : 0, 1);
    mfstr_add_to_end_cstr(c, " -show_entries packet=pts_time,size,flags -of csv=p=0 -read_intervals ");
    mfstr intervals = mfstr_new(200);
    int64_t from = start_time * 1000, to = end_time * 1000;
    double fps = video.fps > 0 ? video.fps : 30.0;
    if ((double)(to - from) / 1e6 * fps <= LISTED_FRAMES) {
        add_signed_seconds(&intervals, from + video.start_us);
        mfstr_add_to_end_cstr(&intervals, "%");
        add_signed_seconds(&intervals, to + video.start_us);
    } else {
        for (int32_t w = 0; w < WINDOWS; w++) {
            if (w > 0) mfstr_add_to_end_cstr(&intervals, ",");
            add_signed_seconds(&intervals, from + (to - from) * (2 * w + 1) / (2 * WINDOWS) + video.start_us);
            char count[24];
            snprintf(count, sizeof count, "%%+#%d", (int)WINDOW_PACKETS);
            mfstr_add_to_end_cstr(&intervals, count);
        }
    }
    cmdline_add_quoted(c, intervals.data, intervals.length);
    mfstr_free(&intervals);
    mfstr_add_to_end_cstr(c, " ");
    cmdline_add_quoted(c, video.path.data ? video.path.data : "", -1);
}

// Appends what tells this clip's file from another of its name (its size and time of change), so
// that a clip replaced under the same name is read again.
static void add_clip_stamp(mfstr *key) {
    int64_t size = -1, modified = 0;
    fs_get_file_stamp(video.path.data ? video.path.data : "", &size, &modified);
    char text[64];
    snprintf(text, sizeof text, "\n%lld %lld", (long long)size, (long long)modified);
    mfstr_add_to_end_cstr(key, text);
}

// Reads ffprobe's lines ("<pts_time>,<size>,K_" for a keyframe) into the kept packets, their
// times counted from the file's start.
static void read_packets(void) {
    mfarr_remove_from_end(&sample_run.packets, sample_run.packets.count);
    const char *text = sample_run.tool.output.data ? sample_run.tool.output.data : "";
    for (const char *line = text; *line;) {
        const char *end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        double t = 0;
        long long bytes = 0;
        char flags[8] = {0};
        if (sscanf(line, "%lf,%lld,%7s", &t, &bytes, flags) == 3 && bytes >= 0 && t > -1e9 && t < 1e9) {
            // ffprobe rounds to the microsecond: up to the next one, so that a seek there does
            // not land before the keyframe (and so at the one before it).
            estimate_packet pk = {(int64_t)(t * 1e6 + 0.999) - video.start_us,
                                  (int32_t)(bytes < INT32_MAX ? bytes : INT32_MAX), flags[0] == 'K'};
            mfarr_add_to_end(&sample_run.packets, estimate_packet, 1, &pk);
        }
        line = *end ? end + 1 : end;
    }
}

// The packets from the clip's own index where it has one this program reads (MP4, MOV): all of
// the video track's, with no tool started. False otherwise.
static bool read_indexed_packets(void) {
    mfarr table = mfarr_new(mp4_packet, 256);
    bool read = mp4_read_video_packets(video.path.data ? video.path.data : "",
                                       video.stream_index > 0 ? video.stream_index : 0, &table) == 0;
    mfarr_remove_from_end(&sample_run.packets, sample_run.packets.count);
    const mp4_packet *p = (const mp4_packet *)table.data;
    for (int32_t i = 0; read && i < table.count; i++) {
        estimate_packet pk = {p[i].us, p[i].bytes, p[i].key};
        mfarr_add_to_end(&sample_run.packets, estimate_packet, 1, &pk);
    }
    mfarr_free(&table);
    return read;
}

static void choose_places(void) {
    estimate_choose_places((const estimate_packet *)sample_run.packets.data, sample_run.packets.count,
                           start_time * 1000, end_time * 1000, run_us(), sample_run.runs, sample_run.at);
}

// One ffmpeg run: each run's frames from its own reading of the clip (from its keyframe, reading
// no further than the run), through step 1's filters, cut to the run's frames and joined,
// numbered from 1 into sample a.
static void build_extract_command(mfstr *c) {
    double rate = route_frames_rate();
    int64_t run_span = (int64_t)((rate > 0 ? (sample_run.run_frames + 0.5) / rate : 0.2) * 1e6);
    mfstr_assign_cstr(c, cmd_ffmpeg_path.data);
    // One thread everywhere: a few frames give threads nothing to share, and starting one a core
    // is most of what they would cost.
    mfstr_add_to_end_cstr(c, " -v error -filter_complex_threads 1");
    for (int32_t r = 0; r < sample_run.runs; r++) {
        // From a keyframe the first frame decoded is the run's first (no frame before the seek
        // time is dropped, which the rounding of its time could otherwise cause).
        mfstr_add_to_end_cstr(c, " -threads 1");
        // A clip whose index was read needs no probing: its moov tells ffmpeg its streams, and
        // the probe would decode a frame of each input that is not used.
        if (sample_run.indexed) mfstr_add_to_end_cstr(c, " -nofind_stream_info");
        mfstr_add_to_end_cstr(c, sample_run.at[r].at_key ? " -noaccurate_seek -ss " : " -ss ");
        add_seconds(c, sample_run.at[r].us);
        mfstr_add_to_end_cstr(c, " -t ");
        add_seconds(c, run_span);
        mfstr_add_to_end_cstr(c, " -i ");
        cmdline_add_quoted(c, video.path.data ? video.path.data : "", -1);
    }
    mfstr graph = mfstr_new(400);
    for (int32_t r = 0; r < sample_run.runs; r++) {
        char in[40];
        snprintf(in, sizeof in, "[%d:v:%d]", (int)r, (int)(video.stream_index > 0 ? video.stream_index : 0));
        mfstr_add_to_end_cstr(&graph, in);
        add_frames_filters(&graph);
        snprintf(in, sizeof in, ",trim=end_frame=%d[r%d];", (int)sample_run.run_frames, (int)r);
        mfstr_add_to_end_cstr(&graph, in);
    }
    for (int32_t r = 0; r < sample_run.runs; r++) {
        char in[16];
        snprintf(in, sizeof in, "[r%d]", (int)r);
        mfstr_add_to_end_cstr(&graph, in);
    }
    char tail[64];
    // The joined runs are retimed frame after frame: the gap between two runs would otherwise be
    // filled with copies of a frame at the constant rate the frames are written at.
    snprintf(tail, sizeof tail, "concat=n=%d:v=1:a=0,setpts=N/FRAME_RATE/TB", (int)sample_run.runs);
    mfstr_add_to_end_cstr(&graph, tail);
    mfstr_add_to_end_cstr(c, " -filter_complex ");
    cmdline_add_quoted(c, graph.data, graph.length);
    mfstr_free(&graph);
    // Stored PNGs for every route: the pixels are the same, and they cost least to write and read.
    mfstr_add_to_end_cstr(c, " -threads 1 -compression_level 0 -start_number 1 -y ");
    // The frames' pattern; a "%" of the folder is doubled so that ffmpeg reads it as itself.
    sample_folder(0);
    mfstr target = mfstr_new(sample_run.scratch.length * 2 + 32);
    for (int32_t i = 0; i < sample_run.scratch.length; i++) {
        mfstr_add_to_end(&target, 1, sample_run.scratch.data + i);
        if (sample_run.scratch.data[i] == '%') mfstr_add_to_end(&target, 1, "%");
    }
    char pattern[32];
    snprintf(pattern, sizeof pattern, "frame_%%0%dd.png", (int)frame_number_digits());
    mfstr_add_to_end_cstr(&target, pattern);
    cmdline_add_quoted(c, target.data, target.length);
    mfstr_free(&target);
}

// True when sample a holds the frames of the extraction command now in sample_run.command.
static bool frames_kept(void) {
    mfstr_assign(&sample_run.scratch, sample_run.command.length, sample_run.command.data);
    add_clip_stamp(&sample_run.scratch);
    if (sample_run.extracted.length != sample_run.scratch.length ||
        memcmp(sample_run.extracted.data, sample_run.scratch.data, (size_t)sample_run.scratch.length) != 0)
        return false;
    frame_file(0, sample_run.runs * sample_run.run_frames);
    return fs_does_file_exist(sample_run.scratch.data);
}

// The route whose command encodes the sample: the chosen one, but for the fast GIF route the
// ffmpeg GIF route, whose look it has (the same palette, dithering and loop; its parts are
// spliced): one ffmpeg instead of the program, a palette run and parts.
static int32_t sample_route(void) { return output_route == ROUTE_GIF_PARALLEL ? ROUTE_GIF_FFMPEG : output_route; }

// True for a route whose file tells each frame's bytes (result_frame_bytes): GIF, WebP, APNG, WebM.
static bool frames_in_file(int32_t route) {
    const char *ext = route_info_of(route)->extension;
    return strcmp(ext, ".gif") == 0 || strcmp(ext, ".webp") == 0 || strcmp(ext, ".png") == 0 ||
           strcmp(ext, ".webm") == 0;
}

// The sample route's command for sample `which`, writing `name` and the route's extension in the
// sample's folder, with its wildcards expanded, into `out` (not sample_run.scratch, which it uses).
static void route_command_for(int32_t which, const char *name, mfstr *out) {
    sample_folder(which);
    mfstr folder = mfstr_new(sample_run.scratch.length + 1);
    mfstr_add_to_end(&folder, sample_run.scratch.length, sample_run.scratch.data);
    mfstr target = mfstr_new(16);
    mfstr_add_to_end_cstr(&target, name);
    // The route builders read these globals; they point at the sample while the command is made.
    mfstr saved_frames = frames_path, saved_path = output_path, saved_name = output_name;
    frames_path = folder;
    output_path = sample_run.folder;
    output_name = target;
    build_route_command(sample_route(), &sample_run.scratch);
    frames_path = saved_frames;
    output_path = saved_path;
    output_name = saved_name;
    route_expand_wildcards(sample_run.scratch.data, out);
    mfstr_free(&folder);
    mfstr_free(&target);
}

// The words of an ffmpeg route's command (count 0 for another program's).
static mfarr ffmpeg_words(const char *command) {
    size_t program = strlen(cmd_ffmpeg_path.data);
    if (strcmp(route_info_of(sample_route())->tool, "ffmpeg") != 0 ||
        strncmp(command, cmd_ffmpeg_path.data, program) != 0)
        return mfarr{};
    return cmdline_split_new(command, -1);
}

static void add_word(mfstr *out, const mfstr *w) {
    mfstr_add_to_end_cstr(out, " ");
    cmdline_add_quoted(out, w->data, w->length);
}

// The command as the sample runs it: an ffmpeg route's on one thread everywhere (each input's
// decoder, the filters, the encoder), as ten frames give threads nothing to share and starting
// one a core is most of what they would cost; another program's as it is.
static void one_thread(const char *command, mfstr *out) {
    mfarr words = ffmpeg_words(command);
    const mfstr *w = (const mfstr *)words.data;
    if (!w || words.count < 2) {
        mfstr_assign_cstr(out, command);
        cmdline_args_free(&words);
        return;
    }
    mfstr_assign(out, (int32_t)strlen(cmd_ffmpeg_path.data), command);
    mfstr_add_to_end_cstr(out, " -filter_complex_threads 1 -filter_threads 1");
    for (int32_t i = 1; i < words.count; i++) {
        // Before each input, and before the output (the last word).
        if (strcmp(w[i].data, "-i") == 0 || i == words.count - 1) mfstr_add_to_end_cstr(out, " -threads 1");
        add_word(out, w + i);
    }
    cmdline_args_free(&words);
}

// Both samples in one ffmpeg run, on one thread as one_thread runs them: the route's single-input
// commands `a` and `b` (the same words but for the input and the output) become one with both
// inputs, each output taking its own. False when they are not of that shape.
static bool both_in_one(const char *a, const char *b, mfstr *out) {
    mfarr wa = ffmpeg_words(a), wb = ffmpeg_words(b);
    const mfstr *x = (const mfstr *)wa.data, *y = (const mfstr *)wb.data;
    int32_t n = wa.count, input = -1;
    bool fits = x && y && n == wb.count && n >= 5;
    for (int32_t i = 1; fits && i < n; i++) {
        if (strcmp(x[i].data, "-i") == 0) {
            if (input >= 0) fits = false;  // more than one input
            input = i;
        }
        bool differs = x[i].length != y[i].length || memcmp(x[i].data, y[i].data, (size_t)x[i].length) != 0;
        if (differs && i != input + 1 && i != n - 1) fits = false;
    }
    fits = fits && input > 0 && input + 1 < n - 1;
    if (fits) {
        mfstr_assign(out, (int32_t)strlen(cmd_ffmpeg_path.data), a);
        mfstr_add_to_end_cstr(out, " -filter_complex_threads 1 -filter_threads 1");
        const mfstr *inputs[2] = {x, y};
        for (const mfstr *w : inputs) {
            for (int32_t i = 1; i < input; i++) add_word(out, w + i);
            mfstr_add_to_end_cstr(out, " -threads 1 -i");
            add_word(out, w + input + 1);
        }
        for (int32_t k = 0; k < 2; k++) {
            const mfstr *w = k == 0 ? x : y;
            mfstr_add_to_end_cstr(out, k == 0 ? " -map 0:v" : " -map 1:v");
            for (int32_t i = input + 2; i < n - 1; i++) add_word(out, w + i);
            mfstr_add_to_end_cstr(out, " -threads 1");
            add_word(out, w + n - 1);
        }
    }
    cmdline_args_free(&wa);
    cmdline_args_free(&wb);
    return fits;
}

// ---- The first estimate in one run ----
//
// Every ffmpeg start costs about a tenth of a second of processor time (the dynamic loading of its
// libraries), most of what a first estimate of a short stretch costs beyond its decoding. Where
// the frames are not kept yet and the route's command is ffmpeg's, one ffmpeg extracts them and
// encodes them: it writes the stored frames into sample a as the extraction does (a later change
// of the route finds them kept), and gives the route's filters and encoder what its image reader
// would have given them, so that the sample's bytes stay those of two runs. That is: the frames as
// rgb24 with the colour properties a stored PNG is read back with (range pc, the rest unknown),
// one frame a tick of the time base the reader's rate gives ("-r" gives the encoder that rate), no
// metadata or chapters of the clip and no chroma location (the reader has none), and a conversion
// to YUV with the bicubic scaler ffmpeg's single-input filters use (its default for a graph of
// several is bilinear in the ffmpeg the Windows build ships). A frame stored as anything but 8-bit
// RGB (a clip with alpha, grey, more bits, an sRGB or ICC tag) is read back otherwise: such runs
// are encoded again from the stored frames.

// The output options the route builders write (each with its value); any other option makes the
// command one that is not joined with the extraction.
static const char *const ONE_RUN_OPTIONS[] = {"-c:v", "-lossless", "-quality",  "-pix_fmt",  "-loop",   "-plays",
                                              "-crf", "-b:v",      "-deadline", "-cpu-used", "-row-mt", "-f"};
static const char ONE_RUN_FRAMES[] =
    "scale,format=rgb24,setparams=range=pc:color_primaries=unknown:color_trc=unknown:colorspace=unknown";
static const char ONE_RUN_OUTPUT[] = " -map_metadata -1 -map_chapters -1 -chroma_sample_location unspecified";

static bool word_is(const mfstr *w, const char *text) { return strcmp(w->data, text) == 0; }
static bool words_equal(const mfstr *a, const mfstr *b) {
    return a->length == b->length && memcmp(a->data, b->data, (size_t)a->length) == 0;
}

// A route's command as the one run takes it apart: its inputs (all the frames' pattern at one
// rate), its filters (a chain or a graph), its output options and its output.
struct one_run_route {
    int32_t inputs;
    const mfstr *rate, *pattern;
    const mfstr *filters;  // a chain ("-filter:v") or a graph ("-filter_complex"), or null
    bool graph;
    bool yuv;                 // "-pix_fmt yuv..."
    int32_t options, output;  // the first option word and the output's word
};

static bool take_route_apart(const mfstr *w, int32_t n, one_run_route *r) {
    *r = one_run_route{};
    int32_t i = 1;
    while (i + 5 < n && word_is(w + i, "-framerate")) {
        if (!word_is(w + i + 2, "-start_number") || !word_is(w + i + 3, "1") || !word_is(w + i + 4, "-i")) return false;
        if (r->inputs > 0 && (!words_equal(r->rate, w + i + 1) || !words_equal(r->pattern, w + i + 5))) return false;
        r->rate = w + i + 1, r->pattern = w + i + 5;
        r->inputs++;
        i += 6;
    }
    if (r->inputs < 1 || r->inputs > 2 || r->rate->length == 0 || r->rate->data[0] == '.') return false;
    for (const char *c = r->rate->data; *c; c++)
        if (!(*c >= '0' && *c <= '9') && *c != '.') return false;
    if (i + 1 < n && (word_is(w + i, "-filter:v") || word_is(w + i, "-vf") || word_is(w + i, "-filter_complex"))) {
        r->graph = word_is(w + i, "-filter_complex");
        r->filters = w + i + 1;
        i += 2;
    }
    if (!r->graph && r->inputs != 1) return false;
    r->options = i;
    for (; i + 2 < n; i += 2) {
        bool known = false;
        for (const char *o : ONE_RUN_OPTIONS) known = known || word_is(w + i, o);
        if (!known) return false;
        if (word_is(w + i, "-pix_fmt") && strncmp(w[i + 1].data, "yuv", 3) == 0) r->yuv = true;
    }
    if (i + 2 != n || !word_is(w + i, "-y")) return false;
    r->output = i + 1;
    // The filters are joined into the one graph: their own labels must not be taken for its, nor
    // end them (their output is labelled), nor name an input but the frames' ("[0:v]", "[1:v]").
    const mfstr *f = r->filters;
    if (!f) return true;
    if (f->length == 0 || f->data[f->length - 1] == ']' || strstr(f->data, "[vz_")) return false;
    if (!r->graph && f->data[0] == '[') return false;
    for (const char *c = strchr(f->data, '['); c; c = strchr(c + 1, '['))
        if (c[1] >= '0' && c[1] <= '9' &&
            !(r->graph && (c[1] - '0') < r->inputs && c[2] == ':' && c[3] == 'v' && c[4] == ']'))
            return false;
    return true;
}

bool estimate_one_run_command(const char *extract, const char *route, mfstr *out) {
    mfarr we = cmdline_split_new(extract, -1), wr = cmdline_split_new(route, -1);
    const mfstr *e = (const mfstr *)we.data, *w = (const mfstr *)wr.data;
    int32_t ne = we.count, n = wr.count;
    // The extraction: its program, options and inputs, one graph, the frames' output options,
    // "-y" and the frames' pattern, which the route reads.
    int32_t graph = -1;
    bool fits = e && w && ne >= 6 && n >= 8 && words_equal(e, w);
    for (int32_t i = 1; fits && i < ne; i++)
        if (word_is(e + i, "-filter_complex")) fits = graph < 0, graph = i;
    fits = fits && graph > 0 && graph + 3 < ne && word_is(e + ne - 2, "-y");
    one_run_route r = {};
    fits = fits && take_route_apart(w, n, &r) && words_equal(r.pattern, e + ne - 1);
    if (fits) {
        mfstr_assign(out, e[0].length, e[0].data);
        for (int32_t i = 1; i < graph; i++) add_word(out, e + i);
        // The extraction's graph, split: its frames stored, and each of the route's inputs.
        mfstr g = mfstr_new(e[graph + 1].length + 1024);
        mfstr_add_to_end(&g, e[graph + 1].length, e[graph + 1].data);
        char part[64];
        snprintf(part, sizeof part, ",split=%d[vz_frames]", (int)(r.inputs + 1));
        mfstr_add_to_end_cstr(&g, part);
        for (int32_t k = 0; k < r.inputs; k++) {
            snprintf(part, sizeof part, "[vz_%d]", (int)k);
            mfstr_add_to_end_cstr(&g, part);
        }
        for (int32_t k = 0; k < r.inputs; k++) {
            snprintf(part, sizeof part, ";[vz_%d]", (int)k);
            mfstr_add_to_end_cstr(&g, part);
            mfstr_add_to_end_cstr(&g, ONE_RUN_FRAMES);
            mfstr_add_to_end_cstr(&g, ",settb=1/");
            mfstr_add_to_end(&g, r.rate->length, r.rate->data);
            snprintf(part, sizeof part, ",setpts=N[vz_in%d]", (int)k);
            mfstr_add_to_end_cstr(&g, part);
        }
        mfstr_add_to_end_cstr(&g, ";");
        if (!r.graph) mfstr_add_to_end_cstr(&g, "[vz_in0]");
        // The route's filters, its inputs "[k:v]" taken from "[vz_ink]".
        const mfstr *f = r.filters;
        for (int32_t i = 0; f && i < f->length; i++) {
            const char *c = f->data + i;
            if (c[0] == '[' && c[1] >= '0' && c[1] <= '9' && c[2] == ':' && c[3] == 'v' && c[4] == ']') {
                mfstr_add_to_end_cstr(&g, "[vz_in");
                mfstr_add_to_end(&g, 1, c + 1);
                mfstr_add_to_end_cstr(&g, "]");
                i += 4;
            } else {
                mfstr_add_to_end(&g, 1, c);
            }
        }
        if (!f) mfstr_add_to_end_cstr(&g, "null");
        if (r.yuv) mfstr_add_to_end_cstr(&g, ",scale=flags=bicubic");
        mfstr_add_to_end_cstr(&g, "[vz_out]");
        mfstr_add_to_end_cstr(out, " -filter_complex ");
        cmdline_add_quoted(out, g.data, g.length);
        mfstr_free(&g);
        // The route's output, then the stored frames as the extraction writes them.
        mfstr_add_to_end_cstr(out, " -map [vz_out] -r");
        add_word(out, r.rate);
        mfstr_add_to_end_cstr(out, ONE_RUN_OUTPUT);
        for (int32_t i = r.options; i < r.output - 1; i++) add_word(out, w + i);
        mfstr_add_to_end_cstr(out, " -threads 1 -y");
        add_word(out, w + r.output);
        mfstr_add_to_end_cstr(out, " -map [vz_frames]");
        for (int32_t i = graph + 2; i < ne; i++) add_word(out, e + i);
    }
    cmdline_args_free(&we);
    cmdline_args_free(&wr);
    return fits;
}

// `path` = the sample's folder, `name`, the output route's extension; an old file there is deleted.
static void encoded_file(const char *name, mfstr *path) {
    mfstr_assign_cstr(path, sample_run.folder.data);
    mfstr_add_to_end_cstr(path, name);
    mfstr_add_to_end_cstr(path, route_info_of(output_route)->extension);
    if (fs_does_file_exist(path->data)) fs_delete_file(path->data);
}

// The route's own command for sample `which`, writing sample_run.encoded_path.
static bool start_encode(int32_t which) {
    mfstr route = mfstr_new(512);
    route_command_for(which, "sample", &route);
    one_thread(route.data, &sample_run.command);
    mfstr_free(&route);
    encoded_file("sample", &sample_run.encoded_path);
    return start(sample_run.command.data);
}

static void give_up(void) {
    kill_tool();
    forget_frames_cut_short();
    sample_run.stage = STAGE_IDLE;
    sample_run.known = false;
}

// How many of the first run's frames are the encoder's start: its lead, or the frames its program
// takes to settle where it takes more. They count once, as the file's own start; the later runs'
// leads, where one run is joined to another (a change the file does not have), count not at all.
static int32_t first_run_start(void) {
    int32_t first = sample_run.lead;
    const char *tool = route_info_of(output_route)->tool;
    for (const auto &p : SETTLES_OVER)
        if (strcmp(tool, p.program) == 0 && p.frames > first) first = p.frames;
    return first < sample_run.run_frames ? first : sample_run.run_frames - 1 > 0 ? sample_run.run_frames - 1 : 0;
}

static void finish(void) {
    estimate_sample *s = &sample_run.sample;
    s->runs_bytes = sample_run.runs_bytes;
    s->firsts_bytes = sample_run.leads_bytes;
    s->runs = sample_run.runs;
    s->run_frames = sample_run.run_frames;
    s->frames = sample_run.frames;
    for (int32_t r = 0; r < ESTIMATE_RUNS; r++) s->at[r] = r < sample_run.runs ? sample_run.at[r] : estimate_place{};
    const estimate_packet *packets = (const estimate_packet *)sample_run.packets.data;
    int32_t count = sample_run.packets.count, runs = sample_run.runs;
    s->motion_scale =
        estimate_motion_scale(packets, count, start_time * 1000, end_time * 1000, sample_run.at, runs, run_us());
    double share[ESTIMATE_RUNS], scale[ESTIMATE_RUNS];
    estimate_part_scales(packets, count, start_time * 1000, end_time * 1000, sample_run.at, runs, run_us(), share,
                         scale);
    for (int32_t r = 0; r < runs; r++) s->share[r] = share[r], s->scale[r] = scale[r];
    // The file's start (its first frames as the sample's first run has them), then every later
    // frame at a step's bytes: each run's steps stand for the frames of its part of the stretch,
    // scaled by how much that part changes against the run's place.
    double start = 0, step[ESTIMATE_RUNS] = {};
    int32_t started = sample_run.lead;
    if (sample_run.frames_read) {
        const int64_t *b = sample_run.frame_bytes;
        int32_t per = sample_run.run_frames;
        started = first_run_start();
        for (int32_t i = 0; i < started; i++) start += (double)b[i];
        for (int32_t r = 0; r < runs; r++) {
            double sum = 0;
            int32_t n = 0;
            for (int32_t i = r == 0 ? started : sample_run.lead; i < per; i++) sum += (double)b[r * per + i], n++;
            step[r] = n > 0 ? sum / n : 0;
        }
    } else {
        // The leads encoded apart: a run's lead costs what the leads cost per run, every later
        // step what the runs add to their leads, per step.
        start = (double)sample_run.leads_bytes / (double)runs;
        int64_t steps = (int64_t)runs * (sample_run.run_frames - sample_run.lead);
        double each = steps > 0 ? (double)(sample_run.runs_bytes - sample_run.leads_bytes) / (double)steps : 0;
        for (int32_t r = 0; r < runs; r++) step[r] = each > 0 ? each : 0;
    }
    s->started = started;
    double per_frame = 0;  // a later frame's bytes over the whole stretch
    for (int32_t r = 0; r < runs; r++) per_frame += share[r] * step[r] * scale[r];
    int64_t rest = sample_run.frames > started ? sample_run.frames - started : 0;
    double total = (double)sample_run.header_bytes + start + (double)rest * per_frame;
    // An encoder that starts a keyframe every so many frames: the file's keyframes after its
    // first cost what the sample's first frame does, in place of a step.
    s->keyframes = 1;
    if (sample_run.key_every > 0 && sample_run.frames > 1)
        s->keyframes = 1 + (sample_run.frames - 1) / sample_run.key_every;
    double key = sample_run.frames_read ? (double)sample_run.frame_bytes[0] : (double)sample_run.key_bytes;
    if (s->keyframes > 1 && key > per_frame) total += (double)(s->keyframes - 1) * (key - per_frame);
    sample_run.result = (int64_t)(total + 0.5);
    sample_run.known = true;
    sample_run.stage = STAGE_IDLE;
}

// The encoded runs' frames, `count` sizes in the order shown: leads and header apart. False when
// they are not the frames given (an encoder that merged some).
static bool take_frame_sizes(const int64_t *sizes, int32_t count) {
    int32_t want = sample_run.runs * sample_run.run_frames;
    if (count != want) return false;
    int64_t all = 0, leads = 0;
    for (int32_t i = 0; i < want; i++) {
        all += sizes[i];
        if (i % sample_run.run_frames < sample_run.lead) leads += sizes[i];
    }
    if (all > sample_run.runs_bytes) return false;
    for (int32_t i = 0; i < want; i++) sample_run.frame_bytes[i] = sizes[i];
    sample_run.frames_read = true;
    sample_run.header_bytes = sample_run.runs_bytes - all;
    sample_run.runs_bytes = all;
    sample_run.leads_bytes = leads;
    return true;
}

// The encoded runs' frames from the file's own bytes, where its format tells them.
static int32_t frame_sizes_from_file(int64_t *sizes) {
    file f = fs_read_entire_file(sample_run.encoded_path.data);
    if (!f.data) return -1;
    int32_t n = result_frame_bytes((const uint8_t *)f.data, f.size, sizes, ESTIMATE_RUNS * ESTIMATE_RUN_FRAMES);
    file_free(&f);
    return n;
}

// How many frames apart the encoder of `command` starts keyframes of its own: its "-g", else
// what the encoder does by itself; 0 for one that never does (the picture formats' first frame).
static int32_t keyframe_interval(const char *command) {
    mfarr words = cmdline_split_new(command, -1);
    const mfstr *w = (const mfstr *)words.data;
    int32_t every = 0, given = 0;
    for (int32_t i = 0; w && i + 1 < words.count; i++) {
        if (strcmp(w[i].data, "-g") == 0) given = atoi(w[i + 1].data);
        if (strcmp(w[i].data, "-c:v") != 0 && strcmp(w[i].data, "-vcodec") != 0) continue;
        for (const auto &k : KEYFRAME_EVERY)
            if (strcmp(w[i + 1].data, k.encoder) == 0) every = k.every;
    }
    cmdline_args_free(&words);
    return every > 0 && given > 0 ? given : every;
}

// The bytes of the encoded sample's first keyframe where its format tells them without telling
// each frame's place in the picture order (an MP4's index lists them in decoding order), else 0.
static int64_t key_from_file(void) {
    mfarr packets = mfarr_new(mp4_packet, 16);
    int64_t key = 0;
    if (mp4_read_video_packets(sample_run.encoded_path.data, 0, &packets) == 0)
        for (int32_t i = 0; i < packets.count && key == 0; i++) {
            const mp4_packet *p = (const mp4_packet *)packets.data + i;
            if (p->key) key = p->bytes;
        }
    mfarr_free(&packets);
    return key;
}

// Copies frame `from` of sample a to frame `to` of sample `which`.
static bool copy_frame(int32_t from, int32_t which, int32_t to) {
    frame_file(0, from);
    file f = fs_read_entire_file(sample_run.scratch.data);
    if (!f.data) return false;
    frame_file(which, to);
    int r = fs_write_entire_file(sample_run.scratch.data, f.data, (int32_t)f.size);
    file_free(&f);
    return r == 0;
}

// The first frames of every run, copied into sample b.
static bool copy_leads(void) {
    bool copied = true;
    sample_folder(1);
    erase_frames_from_directory(sample_run.scratch.data);
    for (int32_t r = 0; r < sample_run.runs; r++)
        for (int32_t f = 0; f < sample_run.lead; f++)
            copied = copied && copy_frame(r * sample_run.run_frames + 1 + f, 1, r * sample_run.lead + 1 + f);
    return copied;
}

// The route encodes the runs. Where its file does not tell the frames apart (MP4), the leads,
// copied into sample b, are encoded in the same ffmpeg run (one start less than two encodes).
static bool start_sample_encode(void) {
    sample_run.stage = STAGE_ENCODE;
    sample_run.both = false;
    if (!frames_in_file(sample_route()) && sample_run.lead > 0) {
        mfstr a = mfstr_new(512), b = mfstr_new(512);
        route_command_for(0, "sample", &a);
        route_command_for(1, "leads", &b);
        bool one = both_in_one(a.data, b.data, &sample_run.command);
        mfstr_free(&a);
        mfstr_free(&b);
        if (one) {
            if (!copy_leads()) return false;
            sample_run.both = true;
            sample_run.sample.leads_encoded = true;
            encoded_file("sample", &sample_run.encoded_path);
            encoded_file("leads", &sample_run.leads_path);
            return start(sample_run.command.data);
        }
    }
    return start_encode(0);
}

// The extraction and the route's encode as one ffmpeg command in sample_run.command, from the
// extraction command there; false (the command kept) for a route whose command is not ffmpeg's
// or not of the shape joined, and for a format whose leads are encoded apart (MP4): the ffmpeg
// of the Windows build encodes some H.264 samples apart and joined to different bytes.
static bool one_run_command(void) {
    int32_t route = sample_route();
    if (!estimate_in_one_run || strcmp(route_info_of(route)->tool, "ffmpeg") != 0 || !frames_in_file(route))
        return false;
    mfstr a = mfstr_new(512), joined = mfstr_new(2048);
    route_command_for(0, "sample", &a);
    bool one = estimate_one_run_command(sample_run.command.data, a.data, &joined);
    if (one) {
        mfstr_assign(&sample_run.command, joined.length, joined.data);
        sample_run.both = false;
        encoded_file("sample", &sample_run.encoded_path);
    }
    mfstr_free(&a);
    mfstr_free(&joined);
    return one;
}

// True when the first frame the one run stored is what the encode in it was given: 8-bit RGB,
// not interlaced, with nothing before its pixels that reading it back would turn into colour
// properties (an sRGB, ICC or cICP chunk). A clip with alpha, grey or more than 8 bits gets
// other frames; its runs are encoded again from them.
static bool frames_as_encoded(void) {
    frame_file(0, 1);
    int64_t handle = -1;
    uint8_t head[4096];
    if (fs_open_read(sample_run.scratch.data, &handle) != 0) return false;
    int64_t got = fs_read_some(handle, head, sizeof head);
    fs_close(handle);
    return png_is_plain_rgb8(head, got);
}

// Starts the extraction command in sample_run.command into an emptied sample a, joined with the
// route's encode where `may_join` and the route's command allow.
static bool start_extraction(bool may_join) {
    sample_folder(0);
    erase_frames_from_directory(sample_run.scratch.data);
    sample_run.stage = may_join && one_run_command() ? STAGE_ONE_RUN : STAGE_EXTRACT;
    return start(sample_run.command.data);
}

static bool start_extract_or_encode(void) {
    build_extract_command(&sample_run.command);
    sample_run.sample.extracted = !frames_kept();
    if (!sample_run.sample.extracted) return start_sample_encode();
    mfstr_assign(&sample_run.extracted, sample_run.command.length, sample_run.command.data);
    add_clip_stamp(&sample_run.extracted);
    return start_extraction(true);
}

// Moves on once the running tool has ended. True when the estimate became known.
static bool advance(void) {
    if (sample_run.tool.running) {
        if (!task_poll(&sample_run.tool, 0)) return false;
        if (sample_run.tool.status != 0 && sample_run.stage == STAGE_ONE_RUN) {
            // An ffmpeg that does not take the joined command: the extraction and the encode
            // run apart, as for any other route.
            build_extract_command(&sample_run.command);
            if (!start_extraction(false)) give_up();
            return false;
        }
        if (sample_run.tool.status != 0) {
            give_up();
            return false;
        }
    }
    if (sample_run.stage == STAGE_ONE_RUN) {
        // The frames are stored as the extraction stores them; the encode counts where it was
        // given them as stored.
        if (frames_as_encoded()) {
            sample_run.stage = STAGE_ENCODE;
        } else {
            if (!start_sample_encode()) give_up();
            return false;
        }
    }
    if (sample_run.stage == STAGE_PACKETS) {
        read_packets();
        mfstr_assign(&sample_run.packets_for, sample_run.command.length, sample_run.command.data);
        add_clip_stamp(&sample_run.packets_for);
        sample_run.indexed = false;
        choose_places();
        if (!start_extract_or_encode()) give_up();
        return false;
    }
    if (sample_run.stage == STAGE_EXTRACT) {
        if (!start_sample_encode()) give_up();
        return false;
    }
    if (sample_run.stage == STAGE_ENCODE) {
        int64_t size = -1, leads = -1, modified = 0;
        if (fs_get_file_stamp(sample_run.encoded_path.data, &size, &modified) != 0 || size <= 0 ||
            (sample_run.both &&
             (fs_get_file_stamp(sample_run.leads_path.data, &leads, &modified) != 0 || leads <= 0))) {
            give_up();
            return false;
        }
        sample_run.runs_bytes = size;
        sample_run.leads_bytes = 0;
        sample_run.header_bytes = 0;
        sample_run.frames_read = false;
        sample_run.key_bytes = 0;
        sample_run.key_every = keyframe_interval(sample_run.command.data);
        if (sample_run.both) {
            // A format whose frames' places are not read may still tell its keyframe's bytes.
            sample_run.leads_bytes = leads;
            sample_run.key_bytes = key_from_file();
            finish();
            return true;
        }
        int64_t sizes[ESTIMATE_RUNS * ESTIMATE_RUN_FRAMES];
        // A format whose frames are read, unless the encoder merged some (a still stretch): then
        // the leads are encoded apart as for the others.
        int32_t n = frame_sizes_from_file(sizes);
        if (n >= 0 && take_frame_sizes(sizes, n)) {
            finish();
            return true;
        }
        // A format whose frames' places are not read may still tell its keyframe's bytes.
        sample_run.key_bytes = key_from_file();
        // Runs of one frame have no lead of their own to encode.
        if (sample_run.lead == 0) {
            finish();
            return true;
        }
        // The leads of every run, copied into sample b and encoded apart.
        bool copied = copy_leads();
        sample_run.stage = STAGE_LEADS;
        sample_run.sample.leads_encoded = true;
        if (!copied || !start_encode(1)) give_up();
        return false;
    }
    if (sample_run.stage == STAGE_LEADS) {
        int64_t size = -1, modified = 0;
        if (fs_get_file_stamp(sample_run.encoded_path.data, &size, &modified) != 0 || size <= 0) {
            give_up();
            return false;
        }
        sample_run.leads_bytes = size;
        finish();
        return true;
    }
    return false;
}

static bool step(void);

bool estimate_poll(void) {
    if (sample_run.stage == STAGE_IDLE) return false;
    step();
    return sample_run.stage == STAGE_IDLE;  // known now, or given up: the shown line changes
}

static bool step(void) {
    if (sample_run.stage == STAGE_WAITING) {
        if (task_clock_ms() - sample_run.changed_at < QUIET_MS) return false;
        ensure_strings();
        sample_run.frames = frames_expected_for_stretch();
        if (!video.path.data || video.path.length == 0 || sample_run.frames <= 0 || !prepare_folders()) {
            give_up();
            return false;
        }
        sample_run.sample = estimate_sample{};
        choose_runs(sample_run.frames);
        // The packets of this clip's stretch are kept from the estimate before when its listing
        // would be the same.
        build_packets_command(&sample_run.command);
        mfstr_assign(&sample_run.scratch, sample_run.command.length, sample_run.command.data);
        add_clip_stamp(&sample_run.scratch);
        bool kept =
            sample_run.packets_for.length == sample_run.scratch.length &&
            memcmp(sample_run.packets_for.data, sample_run.scratch.data, (size_t)sample_run.scratch.length) == 0;
        sample_run.sample.read_packets = !kept;
        if (kept) {
            choose_places();
            if (!start_extract_or_encode()) give_up();
            return false;
        }
        mfstr_clear(&sample_run.packets_for);
        if (read_indexed_packets()) {
            sample_run.sample.packets_indexed = true;
            sample_run.indexed = true;
            mfstr_assign(&sample_run.packets_for, sample_run.scratch.length, sample_run.scratch.data);
            choose_places();
            if (!start_extract_or_encode()) give_up();
            return false;
        }
        sample_run.stage = STAGE_PACKETS;
        if (!start(sample_run.command.data)) give_up();
        return false;
    }
    return advance();
}

void estimate_forget(void) {
    estimate_cancel();
    ensure_strings();
    mfstr_clear(&sample_run.packets_for);
    mfstr_clear(&sample_run.extracted);
}

void estimate_remove_sample(void) {
    estimate_cancel();
    ensure_strings();
    mfstr_clear(&sample_run.extracted);
    if (!sample_folder_name() || !folder_exists(sample_run.folder.data)) return;
    for (int32_t which = 0; which < 2; which++) {
        sample_folder(which);
        if (folder_exists(sample_run.scratch.data)) erase_frames_from_directory(sample_run.scratch.data);
    }
    for (int32_t route = 0; route < ROUTE_COUNT; route++) {
        const char *names[2] = {"sample", "leads"};
        for (const char *name : names) {
            mfstr_assign_cstr(&sample_run.scratch, sample_run.folder.data);
            mfstr_add_to_end_cstr(&sample_run.scratch, name);
            mfstr_add_to_end_cstr(&sample_run.scratch, route_info_of(route)->extension);
            if (fs_does_file_exist(sample_run.scratch.data)) fs_delete_file(sample_run.scratch.data);
        }
    }
}

int64_t estimate_now(void) {
    if (sample_run.stage == STAGE_IDLE && !sample_run.known) estimate_settings_changed();
    sample_run.changed_at = task_clock_ms() - QUIET_MS;
    while (sample_run.stage != STAGE_IDLE) {
        step();
        if (sample_run.tool.running) task_poll(&sample_run.tool, 20);
    }
    return estimate_bytes();
}
