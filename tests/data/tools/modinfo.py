"""Loads modules with libopenmpt (through ctypes) and reports what it sees:
format type, title, duration, and the length and level of a full render with
repeat count 0 (so a module that never ends shows up as a render that does
not stop)."""

import ctypes
import ctypes.util
import math
import struct

RATE = 44100
LIMIT_SECONDS = 60


def _lib():
    name = ctypes.util.find_library("openmpt") or "libopenmpt.so.0"
    lib = ctypes.CDLL(name)
    lib.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    lib.openmpt_module_create_from_memory2.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
        ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_char_p), ctypes.c_void_p]
    lib.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_metadata.restype = ctypes.c_void_p
    lib.openmpt_module_get_metadata.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.openmpt_free_string.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_duration_seconds.restype = ctypes.c_double
    lib.openmpt_module_get_duration_seconds.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_set_repeat_count.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.openmpt_module_read_interleaved_stereo.restype = ctypes.c_size_t
    lib.openmpt_module_read_interleaved_stereo.argtypes = [
        ctypes.c_void_p, ctypes.c_int32, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int16)]
    return lib


def inspect(path):
    lib = _lib()
    with open(path, "rb") as f:
        data = f.read()
    buf = ctypes.create_string_buffer(data, len(data))
    error = ctypes.c_int(0)
    mod = lib.openmpt_module_create_from_memory2(buf, len(data), None, None, None, None,
                                                 ctypes.byref(error), None, None)
    if not mod:
        return {"error": error.value}
    try:
        def meta(key):
            p = lib.openmpt_module_get_metadata(mod, key.encode())
            value = ctypes.string_at(p).decode("utf-8", "replace")
            lib.openmpt_free_string(p)
            return value

        info = {k: meta(k) for k in ("type", "container", "title")}
        info["duration"] = lib.openmpt_module_get_duration_seconds(mod)
        lib.openmpt_module_set_repeat_count(mod, 0)
        chunk = 4096
        out = (ctypes.c_int16 * (chunk * 2))()
        frames, peak, energy = 0, 0, 0.0
        while frames < LIMIT_SECONDS * RATE:
            got = lib.openmpt_module_read_interleaved_stereo(mod, RATE, chunk, out)
            if got == 0:
                break
            values = struct.unpack("<%dh" % (got * 2), bytes(out)[:got * 4])
            peak = max(peak, max(abs(v) for v in values))
            energy += sum(v * v for v in values)
            frames += got
        info["rendered_frames"] = frames
        info["ended"] = frames < LIMIT_SECONDS * RATE
        info["peak_dbfs"] = 20 * math.log10(peak / 32768.0) if peak else float("-inf")
        rms = math.sqrt(energy / max(1, frames * 2)) / 32768.0
        info["rms_dbfs"] = 20 * math.log10(rms) if rms else float("-inf")
        return info
    finally:
        lib.openmpt_module_destroy(mod)


if __name__ == "__main__":
    import sys
    for p in sys.argv[1:]:
        print(p, inspect(p))
