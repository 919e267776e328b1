"""The route button in the real window: clicks step through the routes and rewrite the second
command box and the extension below the file name; "1+2: Create gif" then writes the chosen
format; Shift+click steps back; a route whose program is missing (no gifski beside this private
copy of the program, none on the search path) says so above the route button and fails with a
clear line, and the other routes still export; Settings.txt chooses the route at start-up."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's tools would run beside the export


def text_of(ed, name):
    return ed.node(name)["text"]


def wait_text(ed, name, text):
    return ed.wait_for(lambda: text_of(ed, name) == text, 10)


def export(ed):
    mark = len(ed.stdout())
    ed.click("BGEN2ALL")
    ok = ed.wait_for(lambda: any(s in ed.stdout()[mark:] for s in ("Saved ", "failed", "Export cancelled")), 60)
    out = ed.stdout()[mark:] if ok else ""
    ed.dismiss_outcome()
    return out


def main():
    # gifski only where the build put it: not on this test's search path.
    os.environ["PATH"] = ":".join(p for p in os.environ.get("PATH", "").split(":")
                                  if not os.path.exists(os.path.join(p, "gifski")))
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 160, 120, 2)
        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip is loaded")
        check_eq(text_of(ed, "OUTROUTE"), "  Animated image (.gif)", "the ImageMagick GIF first")
        check_eq(text_of(ed, "OUTPEXTN"), ".gif", "with its extension")

        # The button's label keeps its size, so the layout is not redone for it: what each click
        # chose is read from the second box.
        for route, piece in (("ffmpeg GIF", "palettegen=stats_mode=diff"), ("gifski", "  --fps 25  "),
                             ("fast GIF", "  --gif-parts ")):
            ed.click("OUTROUTE")
            box2 = ed.read_box("CMDDDDD2") or ""
            check(piece in box2, "a click steps to the %s route (%r)" % (route, box2))
        # The fast GIF route's box runs this program itself.
        check(box2.startswith('"%svodirudez"  --gif-parts ' % ed.prog), "the fast GIF runs the program itself (%r)" % box2)
        out = export(ed)
        gif = ed.desktop + "clip.gif"
        check(("Saved %s (" % gif) in out, "1+2 writes the GIF (%r)" % out[-300:])
        with open(gif, "rb") as f:
            data = f.read()
        check(data[:6] == b"GIF89a" and data.endswith(b";") and data.count(b"NETSCAPE2.0") == 1,
              "one GIF with one loop block")
        check_eq([n for n in os.listdir(ed.desktop) if n.startswith(".vodirudez-part-")], [],
                 "no part of it is left beside it")
        os.remove(gif)

        ed.click("OUTROUTE")
        box2 = ed.read_box("CMDDDDD2") or ""
        check("-c:v libwebp_anim" in box2, "a click steps to the WebP route (%r)" % box2)
        check(box2.endswith('"%sclip.webp"' % ed.desktop), "which writes beside the name (%r)" % box2)
        check(wait_text(ed, "OUTPEXTN", ".webp"), "the extension follows")
        out = export(ed)
        webp = ed.desktop + "clip.webp"
        check(("Saved %s (" % webp) in out, "1+2 writes the WebP (%r)" % out[-300:])
        with open(webp, "rb") as f:
            head = f.read(64)
        check(head[:4] == b"RIFF" and head[8:12] == b"WEBP" and b"ANIM" in head, "an animated WebP")

        # Shift+click: back over the fast GIF to the gifski route, which this copy of the program
        # cannot find.
        x, y = ed.at("OUTROUTE")
        for piece in ("  --gif-parts ", " --fast  --fps 25 "):
            h.run(["xdotool", "mousemove", "--window", ed.wid, str(x), str(y), "keydown", "shift", "click", "1",
                   "keyup", "shift"])
            check(ed.wait_for(lambda: piece in (ed.read_box("CMDDDDD2") or ""), 10), "Shift+click steps back (%s)" % piece)
        check(wait_text(ed, "OUTPTYLB", "File type: gifski is missing"), "the missing program is named above the route")
        check_eq(text_of(ed, "OUTPEXTN"), ".gif", "beside the name only the extension")
        ed.click("BGEN2ALL")
        missing = "gifski was not found beside vodirudez or on PATH; get it from https://gif.ski"
        check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" and n["text"] == missing for n in ed.layout()[2]), 10),
              "its export is refused before it starts, with the reason on screen")
        check(not os.path.exists(ed.desktop + "clip.gif"), "and writes no GIF")

        for _ in range(4):
            ed.click("OUTROUTE")
        check("-c:v libx264" in (ed.read_box("CMDDDDD2") or ""), "on to MP4")
        out = export(ed)
        check(("Saved %s (" % (ed.desktop + "clip.mp4")) in out, "the other routes still export (%r)" % out[-300:])
        check_eq(ed.close(), 0, "closes normally")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()

    # Bounce on the gifski route (gifski where the build put it, on the search path this time):
    # the option takes the click, box 2 names the frames again backwards, and the outcome line,
    # read from the written GIF, counts twice the frames less the two turning ones.
    ed = h.Editor(settings=NO_ESTIMATE + "output_route gif_gifski\n",
                  env={"PATH": h.BUILD + ":" + os.environ.get("PATH", "")})
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 160, 120, 1)
        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip is loaded")
        ed.click("OUTBOUNC")
        check(ed.wait_for(lambda: "frame_*.png(On[2,-2])\"" in (ed.read_box("CMDDDDD2") or ""), 10),
              "Bounce takes the click on the gifski route (%r)" % ed.read_box("CMDDDDD2"))
        ed.click("BGEN2ALL")
        gif = ed.desktop + "clip.gif"
        check(ed.wait_for(lambda: "Saved %s" % gif in ed.stdout(), 60), "the bouncing GIF is saved")
        check(ed.wait_for(lambda: any(n["id"] == "RESULTLN" for n in (ed.layout() or (0, 0, []))[2]), 20),
              "the outcome shows the result line")
        check_eq(ed.node("RESULTLN")["text"], "48 frames, 160 x 120, plays at 25 fps",
                 "25 frames bounce to 48, as the file holds them")
        ed.dismiss_outcome()
        check_eq(ed.close(), 0, "closes normally")
    finally:
        ed.cleanup()

    # The default route from Settings.txt.
    ed = h.Editor(settings=NO_ESTIMATE + "output_route webm\n")
    try:
        check_eq(text_of(ed, "OUTROUTE"), "  WebM video (.webm)", "Settings.txt chooses the route")
        check_eq(text_of(ed, "OUTPEXTN"), ".webm", "and its extension")
        check_eq(ed.close(), 0, "closes normally")
    finally:
        ed.cleanup()
    h.finish()


main()
