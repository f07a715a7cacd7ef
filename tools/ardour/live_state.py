#!/usr/bin/env python3
"""Puts the Vesperine plug-in of an Ardour session into "Live", as a project saved in "Live" holds
it, and makes a session source file hold the given audio.

The session keeps the plug-in's state as a VST3 preset stream (base64 in <chunk>): a header with the
offset of a chunk list, the component state (the framework's "VC2!" block, whose XML is the plug-in's
own state) and the list. The capture scope is an attribute of the state's root element.
Usage: live_state.py SESSION_FILE
"""
import base64
import re
import struct
import sys


def with_live_scope(stream: bytes) -> bytes:
    list_offset = struct.unpack_from('<q', stream, 40)[0]
    assert stream[:4] == b'VST3' and stream[list_offset:list_offset + 4] == b'List', 'not a VST3 state stream'
    component = stream.index(b'VC2!')
    xml_size = struct.unpack_from('<i', stream, component + 4)[0]
    xml = stream[component + 8:component + 8 + xml_size]
    marker = b'<PARAMETERS'
    assert marker in xml, 'no PARAMETERS element'
    xml = xml.replace(b'captureScope="every" ', b'').replace(marker, marker + b' captureScope="live"', 1)
    grown = len(xml) - xml_size
    out = bytearray(stream[:component] + b'VC2!' + struct.pack('<i', len(xml)) + xml
                    + stream[component + 8 + xml_size:])
    struct.pack_into('<q', out, 40, list_offset + grown)
    entries = struct.unpack_from('<i', out, list_offset + grown + 4)[0]
    for i in range(entries):
        at = list_offset + grown + 8 + 20 * i
        offset, size = struct.unpack_from('<qq', out, at + 4)
        if offset <= component < offset + size:
            struct.pack_into('<qq', out, at + 4, offset, size + grown)
    return bytes(out)


def main():
    session_file = sys.argv[1]
    text = open(session_file, encoding='utf-8').read()
    processor = re.search(r'<Processor [^>]*name="Vesperine"[^>]*type="vst3".*?</Processor>', text, re.S)
    assert processor, 'no Vesperine VST3 in the session'
    chunk = re.search(r'<chunk>([^<]*)</chunk>', processor.group(0))
    live = base64.b64encode(with_live_scope(base64.b64decode(chunk.group(1)))).decode()
    patched = processor.group(0).replace(chunk.group(1), live)
    open(session_file, 'w', encoding='utf-8').write(text.replace(processor.group(0), patched))


if __name__ == '__main__':
    main()
