#!/usr/bin/env bash
# Answers the desktop's file or folder dialog as a user would, on the test's own X server.
# Usage: answer_dialog.sh TITLE TEXT KEYS
#   TITLE  the dialog window's exact title ("Open", "Select folder")
#   TEXT   what goes into the location field ("" for none); it is pasted, not typed, so any text
#          arrives whole, and KEYS are pressed only once the field is seen to hold exactly TEXT
#   KEYS   xdotool key names pressed at the end ("Return", "Escape")
# Exits 0 once the dialog has gone after the keys, 1 when no dialog showed, the field never held
# TEXT or the dialog stayed. A dialog that has just been given a path in another folder drops a
# Return that comes before it has read that folder, so the keys are pressed again (on the dialog
# itself) for as long as it stays.
# Uses the clipboard (xclip); what it held before is not kept.
set -u
title=$1 text=$2 keys=$3
# Every wait here ends once what it waits for is there; its limit is only a guard against a hang,
# stretched by VZ_TEST_SLOWDOWN (as the tests' own waits are) for a loaded machine.
slow=$(printf '%.0f' "${VZ_TEST_SLOWDOWN:-5}" 2>/dev/null) || slow=5
[ "$slow" -ge 1 ] 2>/dev/null || slow=1

wid=$(timeout $((30 * slow)) xdotool search --sync --onlyvisible --name "^${title}\$" | head -1)
[ -n "$wid" ] || exit 1
xdotool windowfocus --sync "$wid" || exit 1

# Puts $1 on the clipboard and waits until the clipboard gives it back.
clip_set() {
  printf '%s' "$1" | timeout $((5 * slow)) xclip -selection clipboard -i >/dev/null 2>&1
  for _ in $(seq $((100 * slow))); do
    [ "$(timeout $((5 * slow)) xclip -selection clipboard -o 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# The location field's text, copied through the clipboard; "" when nothing came back.
field_text() {
  local sentinel="__vz_nothing_copied_$$__" now
  clip_set "$sentinel" || return 1
  xdotool key ctrl+a ctrl+c
  for _ in $(seq $((100 * slow))); do
    now=$(timeout $((5 * slow)) xclip -selection clipboard -o 2>/dev/null)
    if [ "$now" != "$sentinel" ]; then
      printf '%s' "$now"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

if [ -n "$text" ]; then
  xdotool key ctrl+l
  ok=0
  for _ in 1 2 3 4 5; do
    clip_set "$text" || continue
    xdotool key ctrl+a ctrl+v
    # The paste arrives when the dialog has fetched the clipboard: look until it shows.
    for _ in $(seq 20); do
      if [ "$(field_text)" = "$text" ]; then
        ok=1
        break
      fi
    done
    [ $ok = 1 ] && break
  done
  [ $ok = 1 ] || exit 1
fi

showing() { xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | grep -qx "$wid"; }
for _ in $(seq $((10 * slow))); do
  xdotool windowfocus --sync "$wid" 2>/dev/null || exit 0
  showing || exit 0
  xdotool key $keys
  for _ in $(seq 40); do
    showing || exit 0
    sleep 0.05
  done
done
exit 1
