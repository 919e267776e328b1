// The Win32 window backend: one window class and its window procedure, the message pump, and the
// presentation of raw 32-bit pixels through a top-down DIB (StretchDIBits onto the window's own
// device context). Each message becomes the calls of window/window_backend.h and platform/input.h:
// the input table first, then the listeners. Dropped files arrive as WM_DROPFILES and go on as one
// UTF-8 text of "/"-separated paths joined by "\n". Typed characters come from WM_CHAR.
#include <stdio.h>
#include <string.h>

#include "platform/input.h"
#include "platform/system.h"
#include "platform/win32/win32.h"
#include "window/window_backend.h"

#include <shellapi.h>
#include <windowsx.h>

#define WIN_ERROR(message) printf("* ERROR:%s:%i * %s\n", "win_window_event_handler", __LINE__, message)

static const wchar_t WINDOW_CLASS_NAME[] = L"tarn_sharedWindowClass";
static bool class_registered;
// The record whose window CreateWindowExW is making: the messages of its creation belong to it.
static window_native *window_being_created;
// Raw motion totals since start-up.
static float raw_mouse_x, raw_mouse_y;
// The high half of a character outside the basic plane, waiting for its low half.
static wchar_t pending_high_surrogate;
// The cursor shown over the client area (cursor_set).
static HCURSOR current_cursor;

// A copy of each window's last frame, so that a part of the window that was covered can be shown
// again at once (WM_PAINT) without waiting for the program's next frame.
struct frame_copy {
    uint32_t *pixels;
    int32_t w, h;
    size_t capacity;  // pixels allocated
};
static frame_copy frames[WINDOW_LIST_COUNT];

static HWND hwnd_of(window_native *window) { return (HWND)window->native_handle; }
static int index_of(window_native *window) { return (int)(window - window_natives); }

// The smallest client area of each window (0: none), answered at WM_GETMINMAXINFO.
struct min_size {
    int32_t w, h;
};
static min_size minimum_sizes[WINDOW_LIST_COUNT];

static window_native *record_for(HWND hwnd) {
    window_native *w = win_window_find_window_for_handle(hwnd);
    if (!w && window_being_created && window_being_created->native_handle == hwnd) w = window_being_created;
    return w;
}

static void present(window_native *window, HDC dc) {
    frame_copy *f = &frames[index_of(window)];
    if (!f->pixels || f->w <= 0 || f->h <= 0) return;
    int w = f->w < window->inner_w ? f->w : window->inner_w;
    int h = f->h < window->inner_h ? f->h : window->inner_h;
    if (w <= 0 || h <= 0) return;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = f->w;
    bmi.bmiHeader.biHeight = -f->h;  // top-down: row 0 is the top row
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;  // the fourth byte (alpha) is not shown
    // One row of the source is f->w pixels; the part shown is the top-left w x h, 1:1.
    StretchDIBits(dc, 0, 0, w, h, 0, f->h - h, w, h, f->pixels, &bmi, DIB_RGB_COLORS, SRCCOPY);
}

// ---- Opening, bounds, presenting, closing ----

static LRESULT CALLBACK win_window_event_handler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

static bool register_class() {
    if (class_registered) return true;
    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    wc.lpfnWndProc = win_window_event_handler;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = win_cursors[CURSOR_ARROW] ? (HCURSOR)win_cursors[CURSOR_ARROW] : LoadCursorW(nullptr, IDC_ARROW);
    // The executable's own icon (resource 1) for the title bar and the task bar, when it has one.
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = WINDOW_CLASS_NAME;
    if (!RegisterClassW(&wc)) return false;
    class_registered = true;
    return true;
}

int window_backend_open(window_native *window, int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags) {
    if (!register_class()) {
        printf("Register class fail\n");
        return 1;
    }
    DWORD style, ex_style = 0;
    if (flags & (WINDOW_FLAG_FULLSCREEN | WINDOW_FLAG_NO_FRAME)) style = WS_POPUP | WS_VISIBLE;
    else if (flags & WINDOW_FLAG_FIXED_SIZE)
        style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    else style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    if (flags & WINDOW_FLAG_TOPMOST) ex_style |= WS_EX_TOPMOST;
    if (flags & WINDOW_FLAG_APP_WINDOW) ex_style |= WS_EX_APPWINDOW;

    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w, h;
    if (flags & WINDOW_FLAG_FULLSCREEN) {
        x = y = 0;
        w = monitors && monitors[0].flags ? monitors[0].w : GetSystemMetrics(SM_CXSCREEN);
        h = monitors && monitors[0].flags ? monitors[0].h : GetSystemMetrics(SM_CYSCREEN);
    } else {
        RECT r = {0, 0, inner_w, inner_h};
        AdjustWindowRectEx(&r, style, FALSE, ex_style);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    wchar_t *wtitle = win32_utf16_new(title);
    window_being_created = window;
    HWND hwnd = CreateWindowExW(ex_style, WINDOW_CLASS_NAME, wtitle, style, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    window_being_created = nullptr;
    mem_free(wtitle);
    if (!hwnd) {
        memset(window, 0, sizeof *window);
        printf("Window open fail\n");
        return 1;
    }
    DragAcceptFiles(hwnd, TRUE);
    window->native_handle = hwnd;
    window->device_context = GetDC(hwnd);
    window_backend_read_bounds(window);

    // Relative mouse motion, also while another program is active.
    RAWINPUTDEVICE mouse;
    mouse.usUsagePage = 1;
    mouse.usUsage = 2;
    mouse.dwFlags = RIDEV_INPUTSINK;
    mouse.hwndTarget = hwnd;
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    return 0;
}

void window_backend_read_bounds(window_native *window) {
    HWND hwnd = hwnd_of(window);
    RECT outer, inner;
    if (GetWindowRect(hwnd, &outer)) {
        window->outer_x = outer.left;
        window->outer_y = outer.top;
        window->outer_w = outer.right - outer.left;
        window->outer_h = outer.bottom - outer.top;
    }
    if (GetClientRect(hwnd, &inner)) {
        window->inner_w = inner.right - inner.left;
        window->inner_h = inner.bottom - inner.top;
    }
    POINT origin = {0, 0};
    if (ClientToScreen(hwnd, &origin)) {
        window->inner_x = origin.x;
        window->inner_y = origin.y;
    }
}

void window_backend_move_to(window_native *window, int32_t x, int32_t y) {
    // The system sends WM_MOVE from inside this call.
    SetWindowPos(hwnd_of(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void window_backend_set_minimum_size(window_native *window, int32_t inner_w, int32_t inner_h) {
    minimum_sizes[index_of(window)] = {inner_w, inner_h};
}

void window_backend_display(window_native *window, const uint32_t *pixels, int32_t w, int32_t h) {
    if (!pixels || w <= 0 || h <= 0 || !window->device_context) return;
    frame_copy *f = &frames[index_of(window)];
    size_t n = (size_t)w * (size_t)h;
    if (n > f->capacity) {
        mem_free(f->pixels);
        f->pixels = (uint32_t *)mem_alloc(n * sizeof(uint32_t));
        f->capacity = n;
    }
    memcpy(f->pixels, pixels, n * sizeof(uint32_t));
    f->w = w;
    f->h = h;
    present(window, (HDC)window->device_context);
}

void window_backend_destroy(window_native *window) {
    HWND hwnd = hwnd_of(window);
    frame_copy *f = &frames[index_of(window)];
    mem_free(f->pixels);
    memset(f, 0, sizeof *f);
    if (window->device_context && !ReleaseDC(hwnd, (HDC)window->device_context))
        printf("* ERROR:%s:%i * Could not release Device Context: (%i)\n", "win_window_event_handler", __LINE__,
               (int)GetLastError());
    window->device_context = nullptr;
    if (hwnd && IsWindow(hwnd) && !DestroyWindow(hwnd))
        printf("* ERROR:%s:%i * Could not release windowhandle (%i)\n", "win_window_event_handler", __LINE__,
               (int)GetLastError());
}

// ---- Messages ----

static void pointer_moved(float x, float y) {
    input_moved(INPUT_MOUSE_POSITION, x, y);
    input_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
}

static void mouse_button(HWND hwnd, uint16_t code, bool down, LPARAM lparam) {
    // The button must find the pointer where it happened.
    float x = (float)GET_X_LPARAM(lparam), y = (float)GET_Y_LPARAM(lparam);
    if (input_list) {
        input_point p = input_list[INPUT_MOUSE_POSITION].pos;
        if (p.x != x || p.y != y) pointer_moved(x, y);
    }
    if (down) {
        // A drag that leaves the window still reports its moves and its release.
        SetCapture(hwnd);
        input_button_pressed(code, 1.0f);
        input_mouse_event(code, EVENT_PRESSED);
    } else {
        input_button_lifted(code);
        input_mouse_event(code, EVENT_LIFTED);
        if (!(GetKeyState(VK_LBUTTON) & 0x8000) && !(GetKeyState(VK_MBUTTON) & 0x8000) &&
            !(GetKeyState(VK_RBUTTON) & 0x8000))
            ReleaseCapture();
    }
}

static void key_down(uint16_t key, LPARAM lparam) {
    if (key == 0 || key >= 256) return;
    uint8_t action = (lparam & (1 << 30)) ? EVENT_REPEATED : EVENT_PRESSED;
    input_button_pressed(key, 1.0f);
    input_keyboard_event(key, action);
}

static void key_up(uint16_t key) {
    if (key == 0 || key >= 256) return;
    input_button_lifted(key);
    input_keyboard_event(key, EVENT_LIFTED);
}

static void character(wchar_t unit) {
    if (unit == 8) return;  // Backspace arrives as its key only
    if (unit == 13) unit = 10;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending_high_surrogate = unit;
        return;
    }
    uint32_t c = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!pending_high_surrogate) return;
        c = 0x10000u + (((uint32_t)pending_high_surrogate - 0xD800u) << 10) + ((uint32_t)unit - 0xDC00u);
    }
    pending_high_surrogate = 0;
    input_text_input_event(c);
}

static void files_dropped(window_native *window, HDROP drop) {
    POINT at = {0, 0};
    DragQueryPoint(drop, &at);
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    UINT longest = 0;
    for (UINT i = 0; i < count; i++) {
        UINT n = DragQueryFileW(drop, i, nullptr, 0);
        if (n > longest) longest = n;
    }
    wchar_t *path = (wchar_t *)mem_alloc(sizeof(wchar_t) * (longest + 1));
    mfstr paths = mfstr_new(100);
    for (UINT i = 0; i < count; i++) {
        path[0] = 0;
        DragQueryFileW(drop, i, path, longest + 1);
        if (i > 0) mfstr_add_to_end(&paths, 1, "\n");
        int32_t start = paths.length;
        win32_utf8_append(&paths, path);
        for (int32_t j = start; j < paths.length; j++)
            if (paths.data[j] == '\\') paths.data[j] = '/';
    }
    mem_free(path);
    DragFinish(drop);
    win_window_files_dropped(window, at.x, at.y, &paths, (int32_t)count);
}

static LRESULT CALLBACK win_window_event_handler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            if (window_being_created && !window_being_created->native_handle)
                window_being_created->native_handle = hwnd;
            break;
        case WM_MOVE: {
            window_native *w = record_for(hwnd);
            if (!w) WIN_ERROR("Window not found at WM_MOVE.");
            else if (w != window_being_created) win_window_moved(w);
            break;
        }
        case WM_SIZE: {
            window_native *w = record_for(hwnd);
            if (!w) WIN_ERROR("Window not found at WM_SIZE.");
            else if (w != window_being_created) win_window_resized(w);
            break;
        }
        case WM_DPICHANGED: {
            // A per-monitor aware program takes the size the system suggests for the new
            // monitor; the pixels it draws stay its own.
            const RECT *r = (const RECT *)lparam;
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            window_native *w = record_for(hwnd);
            if (!w) break;
            min_size m = minimum_sizes[index_of(w)];
            if (m.w <= 0 && m.h <= 0) break;
            // The limit is for the client area; the system's is for the whole window.
            RECT r = {0, 0, m.w, m.h};
            DWORD style = (DWORD)GetWindowLongPtrW(hwnd, GWL_STYLE),
                  ex_style = (DWORD)GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
            AdjustWindowRectEx(&r, style, FALSE, ex_style);
            MINMAXINFO *info = (MINMAXINFO *)lparam;
            if (m.w > 0) info->ptMinTrackSize.x = r.right - r.left;
            if (m.h > 0) info->ptMinTrackSize.y = r.bottom - r.top;
            return 0;
        }
        case WM_ACTIVATEAPP: {
            window_native *w = record_for(hwnd);
            if (!w) WIN_ERROR("Window not found at WM_ACTIVATEAPP (focus change).");
            else win_window_focus(w, wparam != 0);
            break;
        }
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY: {
            window_native *w = record_for(hwnd);
            if (!w) {
                if (message == WM_CLOSE) WIN_ERROR("Window not found for this event.");
                break;
            }
            win_window_close(w);                // does nothing once the window is closed (the nested messages)
            if (message == WM_CLOSE) return 0;  // destroyed already
            break;
        }
        case WM_ERASEBKGND: return 1;  // every pixel is the program's
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            window_native *w = record_for(hwnd);
            if (w && dc) present(w, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT && current_cursor) {
                SetCursor(current_cursor);
                return TRUE;
            }
            break;
        case WM_INPUT: {
            RAWINPUT raw;
            UINT size = sizeof raw;
            if (GetRawInputData((HRAWINPUT)lparam, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) != (UINT)-1 &&
                raw.header.dwType == RIM_TYPEMOUSE && !(raw.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE)) {
                raw_mouse_x += (float)raw.data.mouse.lLastX;
                raw_mouse_y += (float)raw.data.mouse.lLastY;
                input_moved(INPUT_MOUSE_RAW, raw_mouse_x, raw_mouse_y);
                input_mouse_event(INPUT_MOUSE_RAW, EVENT_MOVED);
            }
            break;
        }
        case WM_MOUSEMOVE: pointer_moved((float)GET_X_LPARAM(lparam), (float)GET_Y_LPARAM(lparam)); break;
        case WM_MOUSEWHEEL: {
            float notches = (float)GET_WHEEL_DELTA_WPARAM(wparam) / (float)WHEEL_DELTA;
            input_moved(INPUT_MOUSE_WHEEL, 0.0f, notches);
            input_mouse_event(INPUT_MOUSE_WHEEL, EVENT_MOVED);
            break;
        }
        case WM_LBUTTONDOWN: mouse_button(hwnd, INPUT_MOUSE_LEFT, true, lparam); break;
        case WM_MBUTTONDOWN: mouse_button(hwnd, INPUT_MOUSE_MIDDLE, true, lparam); break;
        case WM_RBUTTONDOWN: mouse_button(hwnd, INPUT_MOUSE_RIGHT, true, lparam); break;
        case WM_LBUTTONUP: mouse_button(hwnd, INPUT_MOUSE_LEFT, false, lparam); break;
        case WM_MBUTTONUP: mouse_button(hwnd, INPUT_MOUSE_MIDDLE, false, lparam); break;
        case WM_RBUTTONUP: mouse_button(hwnd, INPUT_MOUSE_RIGHT, false, lparam); break;
        case WM_KEYDOWN: key_down((uint16_t)LOWORD(wparam), lparam); break;
        case WM_KEYUP: key_up((uint16_t)LOWORD(wparam)); break;
        case WM_SYSKEYDOWN:
            printf("SYS DN %i\n", (int)wparam);
            // Alt alone is a key of the program's (and opens no window menu); other system keys
            // (F10, Alt with a key: the window menu, Alt+F4) are the system's.
            if (wparam == VK_MENU) {
                key_down(VK_MENU, lparam);
                return 0;
            }
            break;
        case WM_SYSKEYUP: {
            printf("SYS UP %i\n", (int)wparam);
            uint16_t key = (uint16_t)LOWORD(wparam);
            // A key that went down before Alt still comes up, so it cannot stay held in the table.
            bool down = key < 256 && input_list && input_list[key].value != 0;
            if (key == VK_CONTROL || key == VK_MENU || down) {
                key_up(key);
                return 0;
            }
            break;
        }
        case WM_CHAR: character((wchar_t)wparam); break;
        case WM_DROPFILES: {
            window_native *w = record_for(hwnd);
            if (!w) {
                WIN_ERROR("Window not found for this event.");
                DragFinish((HDROP)wparam);
                return 0;
            }
            files_dropped(w, (HDROP)wparam);
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

int window_backend_pump() {
    int handled = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        handled++;
        if (msg.message == WM_QUIT) {
            win_window_close_all();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    fflush(stdout);
    return handled;
}

int window_backend_wait(int32_t timeout_ms) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return 1;
    DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, (DWORD)timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return r == WAIT_OBJECT_0 ? 1 : 0;
}

// ---- Cursors ----

int window_load_system_cursors() {
    static const LPCWSTR kinds[14] = {IDC_ARROW,  IDC_HAND,   IDC_WAIT,     IDC_APPSTARTING, IDC_IBEAM,
                                      IDC_CROSS,  IDC_NO,     IDC_HELP,     IDC_UPARROW,     IDC_SIZEALL,
                                      IDC_SIZENS, IDC_SIZEWE, IDC_SIZENWSE, IDC_SIZENESW};
    int loaded = 0;
    for (int i = 0; i < 14; i++) {
        if (!win_cursors[i]) win_cursors[i] = LoadCursorW(nullptr, kinds[i]);
        if (win_cursors[i]) loaded++;
    }
    if (!current_cursor) current_cursor = (HCURSOR)win_cursors[CURSOR_ARROW];
    return loaded ? 0 : 1;
}

void cursor_set(int index) {
    if (index < 0 || index >= CURSOR_TABLE_COUNT || !win_cursors[index]) return;
    current_cursor = (HCURSOR)win_cursors[index];
    SetCursor(current_cursor);
}
