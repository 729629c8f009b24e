#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The public part of abidw's description of the library, in a fixed form.

   abi_public.py IN OUT HEADER...

Keeps the exported functions, the records and typedefs the HEADERs define,
and what these reach; a record of another library reached through a
pointer (Xlib's display, its event union) stays a bare declaration, since
its layout is that library's. Source locations, the units the types were
met in and the list of needed libraries are dropped, and everything is
written in one unit in a sorted order, so that the same interface always
gives the same file, whatever the header's line numbers or the library's
own sources.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

DROPPED = {"filepath", "line", "column"}
TYPES = {"type-decl", "typedef-decl", "class-decl", "union-decl", "enum-decl",
         "pointer-type-def", "qualified-type-def", "reference-type-def",
         "array-type-def", "function-type"}
RECORDS = {"class-decl", "union-decl"}
ORDER = ["type-decl", "typedef-decl", "enum-decl", "class-decl", "union-decl",
         "array-type-def", "qualified-type-def", "pointer-type-def",
         "reference-type-def", "function-type", "function-decl"]


def header_names(headers):
    """Every name the headers give a type: tags, typedef names."""
    names = set()
    for header in headers:
        with open(header, encoding="utf-8") as f:
            text = f.read()
        names.update(re.findall(r"^typedef\s+(?:struct|union)\s+([A-Za-z_]\w*)\s*\{", text, re.M))
        names.update(re.findall(r"^}\s*([A-Za-z_]\w*)\s*;", text, re.M))
        names.update(re.findall(r"^typedef\s[^{(;]*?[\s*]([A-Za-z_]\w*)\s*;", text, re.M))
    return names


def references(element):
    """The ids ELEMENT's subtree refers to."""
    for node in element.iter():
        for key, value in node.attrib.items():
            if key.endswith("-id") and key != "elf-symbol-id":
                yield value


def declaration_only(element):
    """A record of another library: its name and kind, no layout."""
    bare = ET.Element(element.tag)
    for key in ("name", "is-struct", "is-anonymous", "naming-typedef-id", "visibility", "id"):
        if key in element.attrib:
            bare.set(key, element.attrib[key])
    bare.set("is-declaration-only", "yes")
    return bare


def write(element, out, depth):
    def quote(value):
        return (value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                .replace("'", "&apos;"))
    attrs = "".join(f" {k}='{quote(v)}'" for k, v in element.attrib.items() if k not in DROPPED)
    pad = "  " * depth
    children = list(element)
    if not children:
        out.write(f"{pad}<{element.tag}{attrs}/>\n")
        return
    out.write(f"{pad}<{element.tag}{attrs}>\n")
    for child in children:
        write(child, out, depth + 1)
    out.write(f"{pad}</{element.tag}>\n")


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: abi_public.py IN OUT HEADER...")
    source, target, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    corpus = ET.parse(source).getroot()
    public = header_names(headers)
    header_files = {os.path.basename(h) for h in headers}

    # Every type and function of every unit, by id; the first unit that
    # describes a type gives it.
    by_id = {}
    functions = []
    for unit in corpus.iter("abi-instr"):
        for element in unit.iter():
            if element.tag in TYPES and "id" in element.attrib:
                by_id.setdefault(element.attrib["id"], element)
            elif element.tag == "function-decl" and "elf-symbol-id" in element.attrib:
                functions.append(element)

    def ours(element):
        return os.path.basename(element.get("filepath", "")) in header_files

    roots = [e for e in by_id.values()
             if e.get("name") in public and ours(e)]
    kept = {}
    pending = [e.attrib["id"] for e in roots]
    for function in functions:
        pending.extend(references(function))
    while pending:
        type_id = pending.pop()
        if type_id in kept or type_id not in by_id:
            continue
        element = by_id[type_id]
        if element.tag in RECORDS and not ours(element):
            kept[type_id] = declaration_only(element)
            continue
        kept[type_id] = element
        pending.extend(references(element))

    unknown = [t for e in list(kept.values()) + functions for t in references(e)
               if t not in by_id]
    if unknown:
        sys.exit(f"abi_public.py: {source} refers to types it does not describe: {sorted(set(unknown))[:5]}")

    # Functions once each, by symbol (a unit may declare one it does not define).
    unique = {}
    for function in functions:
        unique.setdefault(function.attrib["elf-symbol-id"], function)

    def key(element):
        return (ORDER.index(element.tag), element.get("name", ""), element.get("id", ""),
                element.get("elf-symbol-id", ""))
    body = sorted(list(kept.values()) + list(unique.values()), key=key)

    first = next(corpus.iter("abi-instr"))
    with open(target, "w", encoding="utf-8") as out:
        root = ET.Element("abi-corpus", corpus.attrib)
        out.write("<abi-corpus" + "".join(f" {k}='{v}'" for k, v in root.attrib.items()) + ">\n")
        for section in ("elf-function-symbols", "elf-variable-symbols"):
            for element in corpus.findall(section):
                write(element, out, 1)
        unit = ET.Element("abi-instr")
        for name in ("address-size", "language"):
            if name in first.attrib:
                unit.set(name, first.attrib[name])
        unit.set("path", header_files and sorted(header_files)[0])
        out.write("  <abi-instr" + "".join(f" {k}='{v}'" for k, v in unit.attrib.items()) + ">\n")
        for element in body:
            write(element, out, 2)
        out.write("  </abi-instr>\n</abi-corpus>\n")


if __name__ == "__main__":
    main()
