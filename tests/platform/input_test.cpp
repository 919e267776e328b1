// The input table's one-frame flags, the button links and the listener walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"

namespace {

// Drives the global input table and its listener lists by hand, with no window or message loop
// behind them. A press, lift or move writes the table and its update lists, and the next call of
// input_update_before_messages starts a new frame and returns how many updates the last one held.
// The event functions are a separate path: they walk a listener list and leave the table as it is.
// Listeners append a line to this shared vector, so its order is the order of the calls.
std::vector<std::string> calls;

// The table and the lists outlive a test, so each test starts here. Zeroing the counts by hand
// drops listeners an earlier test left behind, while the storage stays with the lists for the next
// additions.
void fresh_frame() {
    input_init();
    input_update_before_messages();
    event_list_mouse.count = event_list_keyboard.count = event_list_gamepad.count = event_list_textInput.count = 0;
    calls.clear();
}

TEST(InputTable, PressAndReleaseInOneFrameShowBothUntilTheNextFrame) {
    fresh_frame();
    input_button_pressed('A', 1.0f);
    input_button_lifted('A');
    const input_entry &e = input_list['A'];
    EXPECT_TRUE(e.pressed);
    EXPECT_TRUE(e.lifted);
    EXPECT_FALSE(e.repeated);
    // The value already reads 0 while pressed is still set, so code that looks at the value alone
    // misses a tap shorter than a frame.
    EXPECT_EQ(e.value, 0.0f);
    EXPECT_EQ(input_update_before_messages(), 2);  // one code per press or release
    EXPECT_FALSE(e.pressed);
    EXPECT_FALSE(e.lifted);
    EXPECT_EQ(update_list.count, 0);
}

TEST(InputTable, HeldKeyIsPressedOnceThenRepeated) {
    fresh_frame();
    input_button_pressed(VK_SHIFT, 1.0f);
    EXPECT_TRUE(input_list[VK_SHIFT].pressed);
    EXPECT_FALSE(input_list[VK_SHIFT].repeated);
    EXPECT_TRUE(input_is_held(VK_SHIFT));
    EXPECT_FALSE(input_is_held(VK_CONTROL));
    // Each round opens a new frame and presses again with no lift between, as keyboard auto-repeat
    // does. Such a press must set repeated and not pressed.
    for (int frame = 0; frame < 3; frame++) {
        input_update_before_messages();
        input_button_pressed(VK_SHIFT, 1.0f);
        EXPECT_FALSE(input_list[VK_SHIFT].pressed);
        EXPECT_TRUE(input_list[VK_SHIFT].repeated);
        EXPECT_EQ(input_list[VK_SHIFT].value, 1.0f);
    }
    input_update_before_messages();
    input_button_lifted(VK_SHIFT);
    EXPECT_TRUE(input_list[VK_SHIFT].lifted);
    EXPECT_FALSE(input_list[VK_SHIFT].repeated);
    EXPECT_FALSE(input_is_held(VK_SHIFT));
    // Equality is allowed because press and lift may fall within one step of the clock.
    EXPECT_GE(input_list[VK_SHIFT].time_up, input_list[VK_SHIFT].time_down);
}

TEST(InputTable, ButtonsRememberWhereTheyWentDownAndUp) {
    fresh_frame();
    // The pointer has to move before each button event, because the button takes over the position
    // of that moment: (10, 20) at the press goes to pos, (30, 40) at the lift goes to last_pos.
    input_moved(INPUT_MOUSE_POSITION, 10, 20);
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    input_moved(INPUT_MOUSE_POSITION, 30, 40);
    input_button_lifted(INPUT_MOUSE_LEFT);
    const input_entry &left = input_list[INPUT_MOUSE_LEFT];
    EXPECT_EQ(left.pos.x, 10);
    EXPECT_EQ(left.pos.y, 20);
    EXPECT_EQ(left.last_pos.x, 30);
    EXPECT_EQ(left.last_pos.y, 40);
    // The other buttons and the wheel are linked too; unlisted codes are not.
    for (int code : {INPUT_MOUSE_MIDDLE, INPUT_MOUSE_RIGHT, INPUT_MOUSE_WHEEL})
        EXPECT_EQ(input_list[code].link, &input_list[INPUT_MOUSE_POSITION].pos) << code;
    EXPECT_EQ(input_list[INPUT_MOUSE_RAW].link, nullptr);
    EXPECT_EQ(input_list['A'].link, nullptr);
}

TEST(InputTable, PointerLastPosCatchesUpAtTheNextFrame) {
    fresh_frame();
    input_moved(INPUT_MOUSE_POSITION, 1, 2);
    input_update_before_messages();
    // Two moves in one frame: pos follows both and ends at (8, 9), while last_pos stays at (1, 2)
    // until the next frame begins.
    input_moved(INPUT_MOUSE_POSITION, 5, 7);
    input_moved(INPUT_MOUSE_POSITION, 8, 9);
    const input_entry &p = input_list[INPUT_MOUSE_POSITION];
    EXPECT_TRUE(p.pressed);
    EXPECT_EQ(p.last_pos.x, 1);  // the position at the start of the frame
    EXPECT_EQ(p.pos.x, 8);
    EXPECT_EQ(input_update_before_messages(), 2);  // each move counts, also of the same code
    EXPECT_EQ(p.last_pos.x, 8);
    EXPECT_EQ(p.last_pos.y, 9);
    EXPECT_FALSE(p.pressed);
    // A wheel notch toward the user.
    input_moved(INPUT_MOUSE_WHEEL, 0, -1.0f);
    EXPECT_EQ(input_list[INPUT_MOUSE_WHEEL].pos.x, 0);
    EXPECT_EQ(input_list[INPUT_MOUSE_WHEEL].pos.y, -1.0f);
}

TEST(InputTable, CodesOutsideTheTableAreIgnored) {
    fresh_frame();
    // INPUT_CODE_COUNT is one past the last valid index and 65535 is the largest 16-bit code.
    // Neither may reach an update list, otherwise the next frame would use it as an index.
    input_button_pressed(INPUT_CODE_COUNT, 1.0f);
    input_button_lifted(60000);
    input_moved(65535, 1, 1);
    EXPECT_EQ(update_list.count, 0);
    EXPECT_EQ(update_move_list.count, 0);
    EXPECT_EQ(input_update_before_messages(), 0);
    EXPECT_FALSE(input_is_held(INPUT_CODE_COUNT));
    EXPECT_FALSE(input_is_held(65535));
}

int first(uint16_t code, uint8_t action) {
    calls.push_back("first " + std::to_string(code) + " " + std::to_string(action));
    return EVENT_REMOVE_LISTENER;
}
int second(uint16_t code, uint8_t) {
    // Reads the table from inside the walk, which shows what state a listener finds when it is
    // called.
    calls.push_back("second " + std::to_string(code) + " sees " + std::to_string(input_list[code].value));
    return 1;  // any other result keeps the listener and does not stop the walk
}
int third(uint16_t, uint8_t) {
    calls.push_back("third");
    return 0;
}
int text(uint32_t c) {
    calls.push_back("text " + std::to_string(c));
    return c == 'x' ? EVENT_REMOVE_LISTENER : 0;
}

TEST(InputListeners, RemovedListenerIsCalledOnceAndTheNextStillSeesTheEvent) {
    fresh_frame();
    input_add_keyboard_event(first);
    input_add_keyboard_event(second);
    input_add_keyboard_event(third);
    // The press fills the table, and the two events below only walk the listeners. The table is
    // not lifted in between, which is why second reads 1.000000 both times.
    input_button_pressed('K', 1.0f);
    input_keyboard_event('K', EVENT_PRESSED);
    input_keyboard_event('K', EVENT_LIFTED);
    // 'K' is 75. The first event reaches all three listeners and drops first, so the second event
    // adds two lines and makes five in all.
    std::vector<std::string> want = {"first 75 2", "second 75 sees 1.000000", "third", "second 75 sees 1.000000",
                                     "third"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(event_list_keyboard.count, 2);
}

TEST(InputListeners, EachListKeepsItsOwnListeners) {
    fresh_frame();
    _mfarr_add_to_end(&event_list_textInput, 8, 1, (void *)nullptr);  // reserve, then fill: as start-up may
    event_list_textInput.count = 0;
    input_text_input_listener fn = text;
    _mfarr_add_to_end(&event_list_textInput, 8, 1, &fn);
    input_add_mouse_event(third);
    // 0xE4 is 228, and text returns 0 for it and stays. 'x' is 120 and makes it return
    // EVENT_REMOVE_LISTENER, so the 'y' adds no line.
    input_text_input_event(0xE4);
    input_text_input_event('x');
    input_text_input_event('y');            // removed by the 'x'
    input_gamepad_event(1, EVENT_PRESSED);  // empty list
    input_mouse_event(INPUT_MOUSE_LEFT, EVENT_PRESSED);
    std::vector<std::string> want = {"text 228", "text 120", "third"};
    EXPECT_EQ(calls, want);
}

TEST(InputListeners, RemoveTakesEveryOccurrence) {
    fresh_frame();
    input_add_mouse_event(third);
    input_add_mouse_event(second);
    input_add_mouse_event(third);
    input_add_mouse_event(third);
    // The list is third, second, third, third. The two neighbours at the end matter: a removal
    // that steps past the entry sliding into the freed place would leave one of them.
    input_remove_mouse_event(third);
    ASSERT_EQ(event_list_mouse.count, 1);
    EXPECT_EQ(((input_mouse_listener *)event_list_mouse.data)[0], second);
    input_remove_mouse_event(third);  // absent: nothing
    EXPECT_EQ(event_list_mouse.count, 1);
}

}  // namespace
