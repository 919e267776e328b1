// Style strings: the tokenizer that cuts a text such as
// "id:SRCHPATH, type:textinput, padding:udlr 5, margin:r 2, w:100% - 122"
// into key/value entries. It knows no keys; their meaning lives with the node
// tree's style applier (ui/tree.h).
//
// The tokenizer works in place: each successful step writes a NUL right after
// the key and right after the value, so the string must be writable and the
// caller keeps owning it. Blanks are space, tab, line feed and carriage return.
#pragma once

#include <stdint.h>

// Results of wss_parse_next_key_and_value. There is no result 1.
enum {
    WSS_ENTRY = 0,                     // an entry was read
    WSS_END = -1,                      // only blanks and commas were left
    WSS_ERROR_VALUE_WITHOUT_KEY = 2,   // ':' where a key should start
    WSS_ERROR_OPEN_QUOTED_KEY = 3,     // quoted key without its closing quote
    WSS_ERROR_AFTER_QUOTED_KEY = 4,    // a byte other than ',' or ':' after a quoted key
    WSS_ERROR_MISSING_VALUE = 5,       // ':' followed by nothing, ':' or ','
    WSS_ERROR_OPEN_QUOTED_VALUE = 6,   // quoted value without its closing quote
    WSS_ERROR_AFTER_QUOTED_VALUE = 7,  // a byte other than ',' after a quoted value
    WSS_ERROR_COLON_IN_VALUE = 8,      // a second ':' inside an unquoted value
};

// Tokenizer state. key/value point into string and are NUL-terminated after a
// successful step; value is null (value_len 0) for an entry without value.
struct wss {
    char *key;
    int32_t key_len;
    char *value;
    int32_t value_len;
    char *string;        // the text being cut; not owned
    int32_t string_len;  // taken once, by wss_new
    int32_t pos;         // byte index where the next step starts (or of the fault)
};

// A record over text (every field zero, then string, string_len, pos = 0).
wss wss_new(char *text);

// Reads the next entry: WSS_ENTRY, WSS_END, or an error code 2..8 after
// printing one line on standard output
// ("* wss_parse_next_key_and_value:<line> * Wss PARSE ERROR..."); on an error
// nothing is written into the string and pos holds the index of the fault.
int wss_parse_next_key_and_value(wss *w);
