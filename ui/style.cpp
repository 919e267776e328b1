// Style-string tokenizer: cuts "key:value, key, "quoted key":"quoted, value"" into entries in
// place. Keys and values are handed out as pointers into the caller's string, each terminated by a
// NUL written over the separator, closing quote or first trailing blank that follows it.
#include "ui/style.h"

#include <stdio.h>
#include <string.h>

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

wss wss_new(char *text) {
    wss w;
    memset(&w, 0, sizeof(w));
    w.string = text;
    w.string_len = text ? (int32_t)strlen(text) : 0;
    w.pos = 0;
    return w;
}

// Length of an unquoted token starting at start: up to the first NUL or stop byte (',' and, for
// keys, ':'), trailing blanks dropped.
static int32_t cut_length(const char *start, bool stop_at_colon) {
    int32_t n = 0;
    while (start[n] && start[n] != ',' && !(stop_at_colon && start[n] == ':')) n++;
    while (n > 0 && is_blank(start[n - 1])) n--;
    return n;
}

int wss_parse_next_key_and_value(wss *w) {
    w->key = nullptr;
    w->key_len = 0;
    w->value = nullptr;
    w->value_len = 0;

    char *s = w->string;
    const int32_t len = w->string_len;
    int32_t i = w->pos;

    while (i < len && (is_blank(s[i]) || s[i] == ',')) i++;
    if (i >= len) {
        w->pos = len;
        return WSS_END;
    }
    if (s[i] == ':') {
        w->pos = i;
        printf("* %s:%i * Wss PARSE ERROR: expected start of key or end of Wss string, found key/value separator (:) "
               "at %i\n",
               __func__, __LINE__, i);
        return WSS_ERROR_VALUE_WITHOUT_KEY;
    }

    const int32_t key_start = i;
    int32_t key_close = -1;  // index of the closing quote of a quoted key
    if (s[i] == '"') {
        i++;
        while (i < len && s[i] != '"') i++;
        if (i >= len) {
            w->pos = len;
            printf("* %s:%i * Wss PARSE ERROR at %i: expected end of quoted key (\") but reached end of Wss string\n",
                   __func__, __LINE__, len);
            return WSS_ERROR_OPEN_QUOTED_KEY;
        }
        key_close = i;
        i++;
        while (i < len && is_blank(s[i])) i++;
        if (i < len && s[i] != ',' && s[i] != ':') {
            w->pos = i;
            printf("* %s:%i * Wss PARSE ERROR: unexpected character after quoted key (%c) at %i, expected ':' or ',' "
                   "or EOS\n",
                   __func__, __LINE__, s[i], i);
            return WSS_ERROR_AFTER_QUOTED_KEY;
        }
    } else {
        while (i < len && s[i] != ',' && s[i] != ':') i++;
    }

    int32_t value_start = -1;
    int32_t value_close = -1;  // index of the closing quote of a quoted value
    if (i < len && s[i] == ':') {
        i++;
        while (i < len && is_blank(s[i])) i++;
        if (i >= len || s[i] == ':' || s[i] == ',') {
            w->pos = i;
            printf("* %s:%i * Wss PARSE ERROR: expected start of value after ':', found (%c) at %i\n", __func__,
                   __LINE__, s[i], i);
            return WSS_ERROR_MISSING_VALUE;
        }
        value_start = i;
        if (s[i] == '"') {
            i++;
            while (i < len && s[i] != '"') i++;
            if (i >= len) {
                w->pos = len;
                printf("* %s:%i * Wss PARSE ERROR at %i: expected end of quoted value (\") but reached end of Wss "
                       "string\n",
                       __func__, __LINE__, len);
                return WSS_ERROR_OPEN_QUOTED_VALUE;
            }
            value_close = i;
            i++;
            while (i < len && is_blank(s[i])) i++;
            if (i < len && s[i] != ',') {
                w->pos = i;
                printf("* %s:%i * Wss PARSE ERROR: unexpected character after quoted value (%c) at %i, expected ',' or "
                       "EOS\n",
                       __func__, __LINE__, s[i], i);
                return WSS_ERROR_AFTER_QUOTED_VALUE;
            }
        } else {
            while (i < len && s[i] != ',') {
                if (s[i] == ':') {
                    w->pos = i;
                    printf("* %s:%i * Wss PARSE ERROR: expected end of value marker (',' or EOS), found key/value "
                           "separator (:) at %i\n",
                           __func__, __LINE__, i);
                    return WSS_ERROR_COLON_IN_VALUE;
                }
                i++;
            }
        }
    }

    // Accepted: i is at the terminating ',' or at the end of the string.
    w->pos = i < len ? i + 1 : len;

    if (key_close >= 0) {
        w->key = s + key_start + 1;
        w->key_len = key_close - key_start - 1;
    } else {
        w->key = s + key_start;
        w->key_len = cut_length(w->key, true);
    }
    w->key[w->key_len] = 0;

    if (value_start < 0) return WSS_ENTRY;
    if (value_close >= 0) {
        w->value = s + value_start + 1;
        w->value_len = value_close - value_start - 1;
    } else {
        w->value = s + value_start;
        w->value_len = cut_length(w->value, false);
    }
    w->value[w->value_len] = 0;
    return WSS_ENTRY;
}
