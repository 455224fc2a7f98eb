"""The test client's commands set, reset and destroy (see overlay_client.cpp), through the C
interface from Python's ctypes, as a script that uses the library does:
    python3 ctypes_client.py [--relative] LIBRARY LEFT TOP WIDTH HEIGHT
LIBRARY is the shared library's file, or its SONAME to find it on the library path. With
--relative the library is loaded by a path relative to its directory, and the script then
leaves that directory, as a script that keeps the library beside itself may."""
import ctypes
import os
import sys


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32)]


class Color(ctypes.Structure):
    _fields_ = [("red", ctypes.c_double), ("green", ctypes.c_double),
                ("blue", ctypes.c_double), ("alpha", ctypes.c_double)]


LOST = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def say(word):
    print(word, flush=True)


def main():
    if sys.argv[1] == "--relative":
        del sys.argv[1]
        os.chdir(os.path.dirname(sys.argv[1]))
        library = ctypes.CDLL("./" + os.path.basename(sys.argv[1]))
        os.chdir("/")
    else:
        library = ctypes.CDLL(sys.argv[1])
    library.rect_overlay_create.restype = ctypes.c_void_p
    library.rect_overlay_create.argtypes = [ctypes.POINTER(Rect), ctypes.POINTER(Color),
                                            ctypes.c_double, LOST, ctypes.c_void_p]
    for name in ("rect_overlay_set_rect", "rect_overlay_reset_rect", "rect_overlay_destroy"):
        getattr(library, name).restype = None
    library.rect_overlay_set_rect.argtypes = [ctypes.c_void_p, ctypes.POINTER(Rect)]
    library.rect_overlay_reset_rect.argtypes = [ctypes.c_void_p]
    library.rect_overlay_destroy.argtypes = [ctypes.c_void_p]

    # Kept referenced while the overlay lives: the library calls it on its own thread.
    on_lost = LOST(lambda _: say("lost"))
    region = Rect(*(int(a) for a in sys.argv[2:6]))
    overlay = library.rect_overlay_create(region, Color(0.8, 0.0, 0.0, 1.0), 3.0, on_lost, None)
    if not overlay:
        return 3
    say("ready")
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["set"] and len(words) == 5:
            library.rect_overlay_set_rect(overlay, Rect(*(int(w) for w in words[1:])))
        elif words == ["reset"]:
            library.rect_overlay_reset_rect(overlay)
        elif words == ["destroy"]:
            break
        else:
            return 2
        say("ok")
    library.rect_overlay_destroy(overlay)
    say("destroyed")
    return 0


sys.exit(main())
