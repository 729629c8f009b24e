#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders OstraXi's reference from the documentation comments of its
public header: one manual page per function and record (section 3ostraxi), an
overview page, and one HTML page with everything.

    render_reference.py HEADER --exports MAP --man DIR --html FILE [--strict]

A documentation comment stands right before the declaration it describes:

    /*
     * NAME - one line saying what it is or does.
     *
     * Paragraphs of description. Lines that begin with "- " are list items.
     *
     * Arguments:
     *   name   what it is, continued on lines
     *          indented further.
     *
     * Result: what the function returns.
     * Failure: what it returns or does when things go wrong.
     * Release: how the caller releases the result.
     * See also: XOtherFunction, XRecord.
     */

Records use "Fields:" in place of "Arguments:". Several functions that
share one comment are named together: "NAME1, NAME2 - ...".

--strict fails (exit status 1) when an exported name has no documentation,
when a function's comment leaves out its description, an argument, a
result or its failure values, when a function that returns a pointer does not say how the result
is released, or when a record's comment leaves out a field.
"""

import argparse
import html
import os
import re
import sys

SECTIONS = ("Arguments", "Fields", "Result", "Failure", "Release", "See also")


class Entry:
    def __init__(self, kind, names, declaration):
        self.kind = kind  # "function" or "record"
        self.names = names
        self.declaration = declaration
        self.summary = ""
        self.paragraphs = []  # list of (kind, text): "text", "item"
        self.sections = {}  # name -> text, or for Arguments/Fields a list of (names, text)
        self.params = []  # for functions: [(name, declared type)]
        self.returns = ""  # for functions: the return type
        self.fields = []  # for records: field names
        self.aliases = []  # other typedef names of a record


def comment_lines(comment):
    """The text lines of a /* ... */ comment, without the stars."""
    body = comment.strip()
    body = body[2:-2]
    lines = []
    for line in body.split("\n"):
        stripped = line.strip()
        if stripped.startswith("*"):
            stripped = stripped[1:]
            if stripped.startswith(" "):
                stripped = stripped[1:]
        lines.append(stripped.rstrip())
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return lines


HEAD = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)\s+-\s+(.*)$")


def parse_comment(lines):
    """(names, summary, paragraphs, sections) of a documentation comment, or
    None when the comment is not one."""
    if not lines:
        return None
    m = HEAD.match(lines[0])
    if not m:
        return None
    names = [n.strip() for n in m.group(1).split(",")]
    summary_lines = [m.group(2)]
    i = 1
    while i < len(lines) and lines[i]:
        summary_lines.append(lines[i].strip())
        i += 1
    summary = " ".join(summary_lines)
    paragraphs = []
    sections = {}
    current = None  # the section being filled
    block = []

    def flush_block():
        if not block:
            return
        text = " ".join(l.strip() for l in block)
        if current in ("Arguments", "Fields"):
            pass
        elif current:
            sections[current] = (sections.get(current, "") + " " + text).strip()
        else:
            paragraphs.append(("text", text))
        block.clear()

    while i < len(lines):
        line = lines[i]
        i += 1
        if not line:
            flush_block()
            if current not in ("Arguments", "Fields"):
                current = None
            else:
                current = None
            continue
        label = None
        for s in SECTIONS:
            if line.startswith(s + ":"):
                label = s
                break
        if label:
            flush_block()
            current = label
            rest = line[len(label) + 1:].strip()
            if label in ("Arguments", "Fields"):
                sections[label] = []
                if rest:
                    raise ValueError("%s: text after '%s:' belongs on the lines below" % (names[0], label))
            elif rest:
                block.append(rest)
            continue
        if current in ("Arguments", "Fields"):
            # "  name[, name]  text" starts an item; deeper indentation
            # continues it.
            m2 = re.match(r"^  ([A-Za-z_][A-Za-z0-9_\[\]]*(?:, [A-Za-z_][A-Za-z0-9_\[\]]*)*)  +(\S.*)$", line)
            if m2:
                item_names = [n.strip() for n in m2.group(1).split(",")]
                sections[current].append((item_names, m2.group(2).strip()))
            elif line.startswith("   ") and sections[current]:
                item_names, text = sections[current][-1]
                sections[current][-1] = (item_names, text + " " + line.strip())
            else:
                raise ValueError("%s: cannot read '%s' under %s:" % (names[0], line, current))
            continue
        if line.startswith("- "):
            flush_block()
            paragraphs.append(("item", line[2:].strip()))
            continue
        if line.startswith("  ") and paragraphs and paragraphs[-1][0] == "item" and not block:
            kind, text = paragraphs[-1]
            paragraphs[-1] = (kind, text + " " + line.strip())
            continue
        block.append(line)
    flush_block()
    return names, summary, paragraphs, sections


def strip_preprocessor(text):
    """Declarations with #if/#else/#endif inside keep the #else branch (the
    prototype without wide arguments)."""
    out = []
    skipping = False
    for line in text.split("\n"):
        s = line.strip()
        if s.startswith("#if"):
            skipping = True
            continue
        if s.startswith("#else"):
            skipping = False
            continue
        if s.startswith("#endif"):
            skipping = False
            continue
        if not skipping:
            out.append(line)
    return "\n".join(out)


def parse_function(decl):
    decl = " ".join(strip_preprocessor(decl).split())
    m = re.match(r"^extern\s+(.*?)\b([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)\s*;$", decl)
    if not m:
        return None
    ret = m.group(1).strip()
    name = m.group(2)
    params = []
    args = m.group(3).strip()
    if args and args != "void":
        for p in args.split(","):
            p = p.strip()
            pm = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)\s*(\[\s*\])?$", p)
            if not pm:
                raise ValueError("cannot read the argument '%s' of %s" % (p, name))
            params.append((pm.group(2), (pm.group(1) + (pm.group(3) or "")).strip()))
    signature = decl[len("extern "):]
    return name, ret, params, signature


def parse_record(decl):
    """(names, fields, declaration text) of a typedef struct."""
    text = strip_preprocessor(decl)
    m = re.search(r"\}\s*([A-Za-z_][A-Za-z0-9_]*)\s*;\s*$", text)
    if not m:
        return None
    name = m.group(1)
    body = text[text.index("{") + 1:text.rindex("}")]
    fields = []
    for statement in body.split(";"):
        statement = " ".join(statement.split())
        if not statement:
            continue
        statement = statement.replace("_OXI_CLASS_FIELD", "class")
        # "type a, b[6], *c"
        parts = statement.split(",")
        first = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)\s*(\[[^\]]*\])?$", parts[0].strip())
        if not first:
            raise ValueError("cannot read the field '%s' of %s" % (statement, name))
        fields.append(first.group(2))
        for p in parts[1:]:
            pm = re.match(r"^\**\s*([A-Za-z_][A-Za-z0-9_]*)\s*(\[[^\]]*\])?$", p.strip())
            if not pm:
                raise ValueError("cannot read the field '%s' of %s" % (p, name))
            fields.append(pm.group(1))
    shown = re.sub(r"_OXI_CLASS_FIELD", "class", text.strip())
    return name, fields, shown


def read_header(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Tokens: comments, and declarations that follow them.
    entries = []
    aliases = {}
    overview = None
    pos = 0
    pending = None  # the last documentation comment, waiting for its declaration
    comment_re = re.compile(r"/\*.*?\*/", re.S)
    while True:
        m = comment_re.search(text, pos)
        if not m:
            break
        lines = comment_lines(m.group(0))
        if overview is None:
            overview = lines
            pos = m.end()
            continue
        parsed = parse_comment(lines)
        after = text[m.end():]
        # The declaration runs from the comment to the next ';' at depth 0.
        stripped = after.lstrip()
        if parsed and (stripped.startswith("extern") or stripped.startswith("typedef struct")):
            depth = 0
            end = None
            start = m.end() + (len(after) - len(stripped))
            for k in range(start, len(text)):
                c = text[k]
                if c == "{":
                    depth += 1
                elif c == "}":
                    depth -= 1
                elif c == ";" and depth == 0:
                    end = k + 1
                    break
            decl = text[start:end]
            names, summary, paragraphs, sections = parsed
            if stripped.startswith("extern"):
                # One comment may stand for several declarations that follow
                # it one after another.
                entry = Entry("function", names, [])
                k = start
                for _ in names:
                    rest = text[k:].lstrip()
                    k = len(text) - len(rest)
                    e = rest.index(";") + 1
                    fn = parse_function(rest[:e])
                    if not fn:
                        raise ValueError("cannot read the declaration after the comment of %s" % names[0])
                    fname, ret, params, signature = fn
                    if fname not in names:
                        raise ValueError("the comment names %s, but %s follows it" % (", ".join(names), fname))
                    entry.declaration.append(signature)
                    entry.params = params
                    entry.returns = ret
                    k += e
                pos = k
            else:
                rec = parse_record(decl)
                if not rec:
                    raise ValueError("cannot read the record after the comment of %s" % names[0])
                rname, fields, shown = rec
                if rname not in names:
                    raise ValueError("the comment names %s, but the record %s follows it" % (names[0], rname))
                entry = Entry("record", names, [shown])
                entry.fields = fields
                pos = end
            entry.summary = summary
            entry.paragraphs = paragraphs
            entry.sections = sections
            entries.append(entry)
            continue
        pos = m.end()
    # Typedef aliases: "typedef A B;" gives the record A the alias B.
    for m in re.finditer(r"typedef\s+([A-Za-z_][A-Za-z0-9_]*)\s*(\*?)\s*([A-Za-z_][A-Za-z0-9_]*)\s*;", text):
        aliases.setdefault(m.group(1), []).append(m.group(2) + m.group(3))
    for m in re.finditer(r"typedef\s+struct\s+([A-Za-z_][A-Za-z0-9_]*)\s*\*\s*([A-Za-z_][A-Za-z0-9_]*)\s*;", text):
        aliases.setdefault(m.group(1), []).append("*" + m.group(2))
    tag_of = {}
    for m in re.finditer(r"typedef\s+struct\s+([A-Za-z_][A-Za-z0-9_]*)\s*\{.*?\}\s*([A-Za-z_][A-Za-z0-9_]*)\s*;", text, re.S):
        tag_of[m.group(2)] = m.group(1)
    for entry in entries:
        if entry.kind == "record":
            name = entry.names[0]
            entry.aliases = [a for a in aliases.get(name, []) if not a.startswith("*")]
            entry.aliases += [a[1:] + ", a pointer to it" for a in aliases.get(tag_of.get(name, ""), []) if a.startswith("*")]
    return overview or [], entries


def read_exports(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*;\s*$", line)
            if m:
                names.append(m.group(1))
    return names


def check(entries, exports):
    problems = []
    documented = {}
    for e in entries:
        for n in e.names:
            documented[n] = e
    for name in exports:
        if name not in documented:
            problems.append("%s is exported but not documented" % name)
    for e in entries:
        label = ", ".join(e.names)
        if not e.summary:
            problems.append("%s: no summary line" % label)
        if e.kind == "function" and not e.paragraphs:
            problems.append("%s: no description" % label)
        if e.kind == "function":
            listed = set(n for names, _ in e.sections.get("Arguments", []) for n in names)
            for p, _ in e.params:
                if p not in listed:
                    problems.append("%s: the argument %s is not described" % (label, p))
            for n in listed:
                if n not in [p for p, _ in e.params]:
                    problems.append("%s: describes an argument %s it does not have" % (label, n))
            if "Result" not in e.sections:
                problems.append("%s: no Result:" % label)
            if "Failure" not in e.sections:
                problems.append("%s: no Failure:" % label)
            if "*" in e.returns and "Release" not in e.sections:
                problems.append("%s: returns a pointer but has no Release:" % label)
        else:
            listed = set(n for names, _ in e.sections.get("Fields", []) for n in names)
            for f in e.fields:
                if f not in listed:
                    problems.append("%s: the field %s is not described" % (label, f))
            for n in listed:
                if n not in e.fields:
                    problems.append("%s: describes a field %s it does not have" % (label, n))
    return problems


# ---------------------------------------------------------------------
# Manual pages.

def roff(text):
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    return text


def roff_line(text):
    text = roff(text)
    if text.startswith(".") or text.startswith("'"):
        text = "\\&" + text
    return text


# The pages take the interface's function names, which other libraries'
# packages may ship too: a section suffix keeps the files apart, and
# `man XOpenDevice` still finds them in section 3.
SECTION = "3ostraxi"


def man_page(entry, version, all_names):
    name = entry.names[0]
    out = []
    out.append('.TH %s %s "" "OstraXi %s" "OstraXi Reference"' % (name, SECTION, version))
    out.append(".SH NAME")
    out.append(roff(", ".join(entry.names)) + " \\- " + roff(entry.summary))
    out.append(".SH SYNOPSIS")
    out.append(".nf")
    out.append(".B #include <OstraXi.h>")
    out.append(".PP")
    for d in entry.declaration:
        for line in d.split("\n"):
            out.append(roff_line(line))
    if entry.aliases:
        out.append(".PP")
        for a in entry.aliases:
            out.append(roff_line("also named " + a))
    out.append(".fi")
    out.append(".SH DESCRIPTION")
    first = True
    for kind, text in entry.paragraphs:
        if kind == "item":
            out.append(".IP \\(bu 2")
        elif not first:
            out.append(".PP")
        out.append(roff_line(text))
        first = False
    for label, heading in (("Arguments", "ARGUMENTS"), ("Fields", "FIELDS")):
        if label in entry.sections:
            out.append(".SH " + heading)
            for names, text in entry.sections[label]:
                out.append(".TP")
                out.append(".I " + roff(", ".join(names)))
                out.append(roff_line(text))
    for label, heading in (("Result", "RETURN VALUE"), ("Failure", "ERRORS"), ("Release", "RELEASING THE RESULT")):
        if label in entry.sections:
            out.append(".SH " + heading)
            out.append(roff_line(entry.sections[label]))
    see = [s.strip() for s in entry.sections.get("See also", "").split(",") if s.strip()]
    see = [s.rstrip(".") for s in see]
    see.append("OstraXi")
    out.append(".SH SEE ALSO")
    out.append(roff_line(", ".join("%s(%s)" % (s, SECTION) for s in see)))
    return "\n".join(out) + "\n"


def overview_page(overview, entries, version):
    out = ['.TH OstraXi %s "" "OstraXi %s" "OstraXi Reference"' % (SECTION, version)]
    out.append(".SH NAME")
    out.append("OstraXi \\- client library of the X Input Extension, protocol versions 1.0 to 1.3")
    out.append(".SH SYNOPSIS")
    out.append(".nf")
    out.append(".B #include <OstraXi.h>")
    out.append(".PP")
    out.append("cc prog.c $(pkg\\-config \\-\\-cflags \\-\\-libs OstraXi)")
    out.append(".fi")
    out.append(".SH DESCRIPTION")
    para = []
    paras = []
    for line in overview:
        if not line:
            if para:
                paras.append(para)
            para = []
        else:
            para.append(line)
    if para:
        paras.append(para)
    for p in paras:
        out.append(".PP")
        items = []
        for line in p:
            s = line.strip()
            if s.startswith("- "):
                items.append(s[2:])
            elif items and line.startswith(" "):
                items[-1] += " " + s
            else:
                if items:
                    for it in items:
                        out.append(".IP \\(bu 2")
                        out.append(roff_line(it))
                    items = []
                out.append(roff_line(s))
        for it in items:
            out.append(".IP \\(bu 2")
            out.append(roff_line(it))
    for kind, heading in (("function", "FUNCTIONS"), ("record", "RECORDS")):
        out.append(".SH " + heading)
        for e in entries:
            if e.kind != kind:
                continue
            out.append(".TP")
            out.append(".BR " + roff(e.names[0]) + " (" + SECTION + ")" + (roff(", " + ", ".join(e.names[1:])) if len(e.names) > 1 else ""))
            out.append(roff_line(e.summary))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------
# HTML.

def linkify(text, anchors):
    escaped = html.escape(text)

    def repl(m):
        word = m.group(0)
        if word in anchors:
            return '<a href="#%s">%s</a>' % (anchors[word], word)
        return word

    return re.sub(r"\b[A-Za-z_][A-Za-z0-9_]*\b", repl, escaped)


def html_page(overview, entries, version):
    anchors = {}
    for e in entries:
        for n in e.names:
            anchors[n] = e.names[0]
    out = ["<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
           "<title>OstraXi %s reference</title>" % html.escape(version),
           "<style>body{font-family:sans-serif;max-width:60em;margin:auto;padding:1em;line-height:1.4}"
           "pre{background:#f4f4f4;padding:.5em;overflow-x:auto}dt{font-family:monospace;font-weight:bold}"
           "h2{border-top:1px solid #ccc;padding-top:.5em}</style>", "</head>", "<body>"]
    out.append("<h1>OstraXi %s reference</h1>" % html.escape(version))
    out.append("<p>" + "</p><p>".join(linkify(" ".join(p), anchors) for p in split_paragraphs(overview)) + "</p>")
    for kind, heading in (("function", "Functions"), ("record", "Records")):
        out.append("<h2>%s</h2><ul>" % heading)
        for e in entries:
            if e.kind == kind:
                out.append('<li><a href="#%s">%s</a>: %s</li>' % (e.names[0], html.escape(", ".join(e.names)),
                                                                 html.escape(e.summary)))
        out.append("</ul>")
    for e in entries:
        out.append('<h2 id="%s">%s</h2>' % (e.names[0], html.escape(", ".join(e.names))))
        out.append("<p><em>%s</em></p>" % linkify(e.summary, anchors))
        out.append("<pre>%s</pre>" % html.escape("\n".join(e.declaration)))
        if e.aliases:
            out.append("<p>Also named: %s</p>" % html.escape(", ".join(e.aliases)))
        in_list = False
        for kind, text in e.paragraphs:
            if kind == "item" and not in_list:
                out.append("<ul>")
                in_list = True
            if kind != "item" and in_list:
                out.append("</ul>")
                in_list = False
            out.append(("<li>%s</li>" if kind == "item" else "<p>%s</p>") % linkify(text, anchors))
        if in_list:
            out.append("</ul>")
        for label in ("Arguments", "Fields"):
            if label in e.sections:
                out.append("<h3>%s</h3><dl>" % label)
                for names, text in e.sections[label]:
                    out.append("<dt>%s</dt><dd>%s</dd>" % (html.escape(", ".join(names)), linkify(text, anchors)))
                out.append("</dl>")
        for label in ("Result", "Failure", "Release", "See also"):
            if label in e.sections:
                out.append("<h3>%s</h3><p>%s</p>" % (label, linkify(e.sections[label], anchors)))
    out.append("</body></html>")
    return "\n".join(out) + "\n"


def split_paragraphs(lines):
    paras, para = [], []
    for line in lines:
        if line:
            para.append(line.strip())
        elif para:
            paras.append(para)
            para = []
    if para:
        paras.append(para)
    return paras


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("header")
    ap.add_argument("--exports", help="the version script, whose names must all be documented")
    ap.add_argument("--man", help="directory to write the manual pages into (man3/ below it)")
    ap.add_argument("--html", help="file to write the HTML reference into")
    ap.add_argument("--version", default="", help="the library's version, for the page headers")
    ap.add_argument("--strict", action="store_true", help="fail on anything left undocumented")
    args = ap.parse_args()
    try:
        overview, entries = read_header(args.header)
    except ValueError as e:
        print("render_reference: %s: %s" % (args.header, e), file=sys.stderr)
        return 1
    exports = read_exports(args.exports) if args.exports else []
    problems = check(entries, exports)
    for p in problems:
        print("render_reference: %s" % p, file=sys.stderr)
    if args.strict and problems:
        return 1
    names = [n for e in entries for n in e.names]
    if args.man:
        man3 = os.path.join(args.man, "man3")
        os.makedirs(man3, exist_ok=True)
        for e in entries:
            with open(os.path.join(man3, e.names[0] + "." + SECTION), "w", encoding="utf-8") as f:
                f.write(man_page(e, args.version, names))
            for other in e.names[1:]:
                with open(os.path.join(man3, other + "." + SECTION), "w", encoding="utf-8") as f:
                    f.write(".so man3/%s.%s\n" % (e.names[0], SECTION))
        with open(os.path.join(man3, "OstraXi." + SECTION), "w", encoding="utf-8") as f:
            f.write(overview_page(overview, entries, args.version))
    if args.html:
        os.makedirs(os.path.dirname(os.path.abspath(args.html)), exist_ok=True)
        with open(args.html, "w", encoding="utf-8") as f:
            f.write(html_page(overview, entries, args.version))
    print("render_reference: %d entries, %d names documented%s" % (
        len(entries), len(names), "" if not problems else ", %d problems" % len(problems)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
