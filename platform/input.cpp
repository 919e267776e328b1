// Input state table and listener dispatch. Fed by the window backend; read by everyone.
#include "platform/input.h"

#include "platform/system.h"

// Holds input in two forms: a table that is polled and lists of listeners that are called. The
// press, lift and move functions write the entry of a code and append that code to update_list or
// update_move_list. At the next frame input_update_before_messages walks just those two lists to
// clear the one-frame flags, so untouched entries cost nothing. The event functions leave the
// table alone and only walk a listener list. input_init has to come first, because it creates the
// table and every list.
input_entry *input_list;
// A code may be in here several times: a press and a lift within one frame append it twice.
// Clearing its flags twice does no harm.
mfarr update_list;
mfarr update_move_list;
mfarr event_list_mouse;
mfarr event_list_keyboard;
mfarr event_list_gamepad;
mfarr event_list_textInput;

static uint64_t input_now_us() { return time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()); }

// Null when the table is missing or the code lies outside it.
static input_entry *input_entry_for(uint16_t code) {
    // The code is unsigned, so only the upper end needs a test; 499 is the last code accepted.
    if (!input_list || code >= INPUT_CODE_COUNT) return nullptr;
    return &input_list[code];
}

void input_init() {
    // A second call keeps the table and the listeners already registered.
    if (input_list) return;
    input_list = (input_entry *)mem_alloc_zeroed(sizeof(input_entry) * INPUT_CODE_COUNT);
    // The links point into the table itself, so the table must stay at this address for as long as
    // it is used.
    input_point *pointer = &input_list[INPUT_MOUSE_POSITION].pos;
    input_list[INPUT_MOUSE_LEFT].link = pointer;
    input_list[INPUT_MOUSE_MIDDLE].link = pointer;
    input_list[INPUT_MOUSE_RIGHT].link = pointer;
    input_list[INPUT_MOUSE_WHEEL].link = pointer;
    // The first argument is the item size: 2 for a uint16_t code, 8 for a function pointer. Later
    // calls on the same list must pass the same size.
    update_list = _mfarr_new(2, 16);
    update_move_list = _mfarr_new(2, 16);
    event_list_mouse = _mfarr_new(8, 8);
    event_list_keyboard = _mfarr_new(8, 8);
    event_list_gamepad = _mfarr_new(8, 8);
    event_list_textInput = _mfarr_new(8, 8);
}

void input_button_pressed(uint16_t code, float amount) {
    input_entry *e = input_entry_for(code);
    if (!e) return;
    // The old value tells a press from a repeat, so this test has to come before value is
    // overwritten. Two calls with amount 1 and no lift between them set pressed, then repeated;
    // both flags stay up until the next frame.
    if (e->value == 0) e->pressed = 1;
    else e->repeated = 1;
    e->value = amount;
    if (e->link) e->pos = *e->link;
    e->time_down = input_now_us();
    _mfarr_add_to_end(&update_list, 2, 1, &code);
}

void input_button_lifted(uint16_t code) {
    input_entry *e = input_entry_for(code);
    if (!e) return;
    // pressed is left as it is, so a quick tap within one frame shows pressed 1, lifted 1 and
    // value 0, and a poller still notices it.
    e->lifted = 1;
    e->value = 0;
    // Goes into last_pos so that pos keeps the place of the press; after a drag the entry holds
    // both ends.
    if (e->link) e->last_pos = *e->link;
    e->time_up = input_now_us();
    _mfarr_add_to_end(&update_list, 2, 1, &code);
}

void input_moved(uint16_t code, float x, float y) {
    input_entry *e = input_entry_for(code);
    if (!e) return;
    // Serves as the "moved" flag here. value stays untouched, so a move alone never makes
    // input_is_held true.
    e->pressed = 1;
    e->pos.x = x;
    e->pos.y = y;
    e->time_down = input_now_us();
    _mfarr_add_to_end(&update_move_list, 2, 1, &code);
}

// Has to run before the new frame's events are fed in; run after them, it would wipe their flags
// before anyone could poll them.
int input_update_before_messages() {
    if (!input_list) return 0;
    int processed = 0;
    uint16_t *codes = (uint16_t *)update_list.data;
    for (int32_t i = 0; i < update_list.count; i++) {
        // No range check is needed for codes appended by the functions above, since
        // input_entry_for has already turned away those outside the table.
        input_entry *e = &input_list[codes[i]];
        e->pressed = e->repeated = e->lifted = 0;
    }
    processed += update_list.count;
    update_list.count = 0;
    codes = (uint16_t *)update_move_list.data;
    for (int32_t i = 0; i < update_move_list.count; i++) {
        input_entry *e = &input_list[codes[i]];
        // Moves from x 10 to 14 and then 20 in one frame leave last_pos at 10 and pos at 20, a
        // motion of 10. This line then makes both 20, so a frame without a move shows none.
        // Entries in update_list skip this step, which preserves their press and lift places.
        e->last_pos = e->pos;
        e->pressed = e->repeated = e->lifted = 0;
    }
    processed += update_move_list.count;
    update_move_list.count = 0;
    return processed;
}

bool input_is_held(uint16_t code) { return input_list && code < INPUT_CODE_COUNT && input_list[code].value != 0; }

// The walk stays on an index whose listener asked to be removed, so the one that moved into its
// place is called next. The count is re-read each step, so listeners appended during the walk are
// called too, and removals during the walk never make it read past the end.
#define INPUT_DISPATCH(list, listener_type, ...)                                                                       \
    for (int32_t i = 0; i < (list).count;) {                                                                           \
        listener_type fn = ((listener_type *)(list).data)[i];                                                          \
        if (fn(__VA_ARGS__) == EVENT_REMOVE_LISTENER) {                                                                \
            /* The listener may have moved if the list changed during the call. */                                     \
            int32_t at = i;                                                                                            \
            if (at >= (list).count || ((listener_type *)(list).data)[at] != fn) {                                      \
                at = -1;                                                                                               \
                for (int32_t j = 0; j < (list).count; j++)                                                             \
                    if (((listener_type *)(list).data)[j] == fn) {                                                     \
                        at = j;                                                                                        \
                        break;                                                                                         \
                    }                                                                                                  \
            }                                                                                                          \
            if (at >= 0) _mfarr_remove_from(&(list), 8, at, 1);                                                        \
            if (at < 0 || at > i) i++;                                                                                 \
        } else {                                                                                                       \
            i++;                                                                                                       \
        }                                                                                                              \
    }

void input_mouse_event(uint16_t code, uint8_t action) {
    // No result stops the walk: anything but EVENT_REMOVE_LISTENER simply leads on to the next
    // listener.
    INPUT_DISPATCH(event_list_mouse, input_mouse_listener, code, action)
}

void input_keyboard_event(uint16_t key, uint8_t action) {
    INPUT_DISPATCH(event_list_keyboard, input_keyboard_listener, key, action)
}

void input_text_input_event(uint32_t character) {
    INPUT_DISPATCH(event_list_textInput, input_text_input_listener, character)
}

void input_gamepad_event(uint16_t code, uint8_t action) {
    INPUT_DISPATCH(event_list_gamepad, input_gamepad_listener, code, action)
}

// fn_pointer is the address of a variable holding the listener, not the listener itself.
// Duplicates are not filtered out, so a listener added twice is called twice per event.
static void input_add_listener(mfarr *list, const void *fn_pointer) { _mfarr_add_to_end(list, 8, 1, fn_pointer); }

static void input_remove_listener(mfarr *list, const void *fn_pointer) {
    for (int32_t i = 0; i < list->count;) {
        // After a removal the next item slides into place i, so i must not advance. Removing F
        // from F, F, G takes out both at index 0 and then steps past G.
        if (mem_is_equal((char *)list->data + (size_t)i * 8, fn_pointer, 8)) _mfarr_remove_from(list, 8, i, 1);
        else i++;
    }
}

void input_add_mouse_event(input_mouse_listener listener) { input_add_listener(&event_list_mouse, &listener); }
void input_add_keyboard_event(input_keyboard_listener listener) { input_add_listener(&event_list_keyboard, &listener); }
void input_add_gamepad_event(input_gamepad_listener listener) { input_add_listener(&event_list_gamepad, &listener); }
void input_add_text_input_event(input_text_input_listener listener) {
    input_add_listener(&event_list_textInput, &listener);
}

// Takes out every copy of the listener, whereas returning EVENT_REMOVE_LISTENER takes out one.
void input_remove_mouse_event(input_mouse_listener listener) { input_remove_listener(&event_list_mouse, &listener); }
void input_remove_keyboard_event(input_keyboard_listener listener) {
    input_remove_listener(&event_list_keyboard, &listener);
}
void input_remove_gamepad_event(input_gamepad_listener listener) {
    input_remove_listener(&event_list_gamepad, &listener);
}
void input_remove_text_input_event(input_text_input_listener listener) {
    input_remove_listener(&event_list_textInput, &listener);
}
