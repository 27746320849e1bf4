"""Every %pythonappend and %pythonprepend of the interface files (the keep-alive
declarations among them), directly or through a macro, reaches the proxy
method it names. SWIG silently drops one that stands after the %include of
its class, or names a method that is not wrapped."""
import importlib.util
import os
import re

import pytest

IFACE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DIRECTIVE = re.compile(r'%(?:pythonappend|pythonprepend|feature\("python(?:append|prepend)"\))\s+([^%\n]+?)\s*%\{(.*?)%\}', re.S)
DEFINE = re.compile(r"^%define\s+(\w+)\s*(?:\(([^)]*)\))?(.*?)^%enddef", re.S | re.M)
TEMPLATE = re.compile(r"%template\((\w+)\)\s*([\w:]+)\s*<")
RENAME = re.compile(r"%rename\((\w+)\)\s*([\w:~]+)\s*;")
OPERATORS = {"operator()": "__call__", "operator+=": "__iadd__", "operator-=": "__isub__",
             "operator*=": "__imul__", "operator/=": "__itruediv__", "operator[]": "__getitem__"}


def interface_files():
    for root, _, files in os.walk(IFACE):
        for f in sorted(files):
            if f.endswith(".i"):
                yield os.path.join(root, f)


def split_args(text, start):
    """Arguments of the macro call whose '(' is at start, and the end."""
    depth, args, cur, i = 0, [], "", start
    while i < len(text):
        c = text[i]
        if c == "(":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c == ")":
            depth -= 1
            if depth == 0:
                args.append(cur.strip())
                return args, i + 1
        elif c == "," and depth == 1:
            args.append(cur.strip())
            cur = ""
            i += 1
            continue
        cur += c
        i += 1
    return args, i


def substitute(body, params, args):
    for p, a in sorted(zip(params, args), key=lambda pa: -len(pa[0])):
        a = re.sub(r"^%arg\((.*)\)$", r"\1", a, flags=re.S)
        body = re.sub(r"(?<![#\w])#%s\b" % p, '"%s"' % a, body)
        body = re.sub(r"\b%s\b" % p, a, body)
    return body.replace("##", "")


def declarations():
    texts = {f: re.sub(r"(?m)^\s*//.*$", "", open(f).read()) for f in interface_files()}
    macros = {}
    for text in texts.values():
        for m in DEFINE.finditer(text):
            params = [p.strip() for p in (m.group(2) or "").split(",") if p.strip()]
            macros[m.group(1)] = (params, m.group(3))
    found = []

    def scan(text, where, depth):
        for m in DIRECTIVE.finditer(text):
            target = m.group(1).strip()
            code = [l.strip() for l in m.group(2).splitlines() if l.strip()]
            if code:
                found.append((target, "".join(code), where))
        if depth > 3:
            return
        for name, (params, body) in macros.items():
            if not DIRECTIVE.search(body) and not any(re.search(r"\b%s\s*\(" % n, body) for n in macros if n != name):
                continue
            for use in re.finditer(r"(?<![\w%])" + name + r"\s*\(", text):
                if text[:use.start()].rfind("%define") > text[:use.start()].rfind("%enddef"):
                    continue
                args, _ = split_args(text, use.end() - 1)
                if len(args) != len(params):
                    continue
                scan(substitute(body, params, args), where, depth + 1)

    for f, text in texts.items():
        outside = DEFINE.sub("", text)
        scan(outside, os.path.relpath(f, IFACE), 0)
    aliases, renames = {}, {}
    for text in texts.values():
        for m in TEMPLATE.finditer(text):
            aliases.setdefault(m.group(2).split("::")[-1], set()).add(m.group(1))
        for m in RENAME.finditer(text):
            renames[m.group(2)] = m.group(1)
            renames.setdefault(m.group(2).split("::")[-1], m.group(1))
    return found, aliases, renames


def proxy_methods():
    """(class, method) -> the method's source without white space, every
    module; ("", name) for module functions. SWIG writes classes at column 0
    and their methods at column 4, so a line scan finds them."""
    core = importlib.util.find_spec("KoltaCore")
    assert core is not None, "the modules are not on PYTHONPATH"
    folder = os.path.dirname(core.origin)
    out = {}
    head = re.compile(r"^(class (\w+)|def (\w+)|    def (\w+))\b")
    for f in sorted(os.listdir(folder)):
        if not (f.startswith("Kolta") and f.endswith(".py")):
            continue
        cls, key, body = "", None, []
        for line in open(os.path.join(folder, f)).read().splitlines() + ["class _end:"]:
            m = head.match(line)
            top = line[:1].strip() != "" and not line.startswith("#")
            member = line.startswith("    ") and line[4:5].strip() != ""
            ends = m is not None or top or member
            if ends and key is not None:
                out[key] = re.sub(r"\s", "", "".join(body))
                key, body = None, []
            if m and m.group(2):
                cls = m.group(2)
            elif m and m.group(3):
                cls, key = "", ("", m.group(3))
            elif m and m.group(4):
                key = (cls, m.group(4))
            elif top:
                cls = ""
            if key is not None:
                body.append(line)
    return out


def python_names(target, aliases, renames):
    target = re.sub(r"(?<!operator)\(.*\)$", "", target.strip())
    cls, _, method = target.rpartition("::")
    cls = re.sub(r"<.*>$", "", cls)
    short = cls.split("::")[-1]
    if method == short:
        method = "__init__"
    method = OPERATORS.get(method, renames.get(target, renames.get(method, method)))
    return {short} | aliases.get(short, set()), method


def test_the_check_reads_the_declarations():
    found, _, _ = declarations()
    targets = {t for t, _, _ in found}
    # The shared keep-alive macro and a plain directive are both seen.
    assert "TulvLevmarFit::TulvLevmarFit" in targets
    assert "NeutronVector::AddPointer" in targets


def test_every_declared_keep_alive_reaches_its_proxy():
    found, aliases, renames = declarations()
    methods = proxy_methods()
    missing = []
    for target, first, where in found:
        classes, method = python_names(target, aliases, renames)
        code = re.sub(r"\s", "", first)
        bodies = [methods[(c, method)] for c in classes if (c, method) in methods]
        if not any(code in b for b in bodies):
            missing.append("%s: %s (%s) %s" % (where, target, method,
                                              "lacks the code" if bodies else "has no proxy method"))
    assert not missing, "declared but not applied:\n" + "\n".join(sorted(set(missing)))
