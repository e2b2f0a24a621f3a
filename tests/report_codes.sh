#!/usr/bin/env bash
# Every report carries a fixed, named report code as its line number (see COMMON_report):
# a __LINE__ in the game's sources would make a report change whenever code above it moves.
# Within a module each code names one report, and each report names the function it is
# written from (__func__), but for the few whose text is fixed (the list below). A module is
# the source name its reports give ("src/common"): a module kept in several files
# (src/common.cpp, src/common_gfx.cpp...) names each code once across all of them.
# Usage: bash tests/report_codes.sh   (the arguments the test runner passes are not needed)
#        REPORT_CODES_SRC=folder bash tests/report_codes.sh   checks the sources in another folder
set -euo pipefail
src="${REPORT_CODES_SRC:-$(cd "$(dirname "$0")/.." && pwd)/src}"
if grep -n '__LINE__' "$src"/*.cpp; then
  echo "report codes FAILED: __LINE__ used as a report line (above); name a fixed code instead" >&2
  exit 1
fi

python3 - "$src" <<'EOF'
import glob, os, re, sys

# Reports whose text is kept fixed, their function name included, even where a helper of
# that function writes them: module, the name, the code argument at that call ("-" where
# the call takes none), and which fixed text it is.
FIXED = [
    ("common", "COMMON_load_texture", "LINE_IMAGE_MISSING", "a missing picture, under the loader every module calls"),
    ("unlocks", "UNLOCKED_load", "LINE_READ", "the unreadable save's line"),
    ("unlocks", "UNLOCKED_save", "LINE_WRITE", "the unwritable save's line"),
    ("splash", "SPLASH_init", "SPLASH_EDITION_REPORT_LINE", "the edition line every run begins with"),
    ("splash", "SPLASH_init", "SPLASH_BUILD_REPORT_LINE", "the build line every run begins with"),
    ("splash", "SPLASH_init", "SPLASH_SAVES_REPORT_LINE", "the save folder line every run begins with"),
    ("backgrounds", "BKGRND_load", "BKGRND_MISSING_REPORT_LINE", "a missing galaxy, reported by the load operation"),
    ("screenwipe", "SCRNWIPE_load", "SCRNWIPE_MISSING_REPORT_LINE", "a missing mask, reported by the load operation"),
    ("puzgrid", "puzgrid_set_difficulty_level", "PUZGRID_DIFFICULTY_REPORT_LINE", "the bad difficulty, line 153"),
    ("puzgrid", "puzgrid_load_assets", "s.report_line", "the six missing board sounds with their table of lines"),
    ("announcements", "ANCMT_load_time_lost", "line", "the missing time-lost pictures, lines 139 and 143"),
    ("particles", "PARTICLE_spawn", "PRTCL_BAD_KIND_LINE", "the invalid particle kind, line 248"),
    ("mouse_effects", "MEFX_load", "report_line", "the missing cursor pictures, lines 56 and 62"),
    ("round_start_anim", "RNDSTRT_load_assets", "-", "the missing countdown chimes, lines 54 and 62"),
    ("round_end_anim", "RNDEND_load_assets", "-", "the missing banner chimes, lines 68 and 76"),
]
# The calls that write a report: where their function name and code arguments sit.
CALLS = {"COMMON_report": (2, 3), "COMMON_load_sample": (3, 4), "COMMON_load_cues": (3, None)}
# The report helpers themselves hand their caller's name and code on.
PASS_ON = {"common": {"func"}}
CODE_NAME = re.compile(r"^(LINE_\w+|\w+_LINE)$")

def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif text[i] in "\"'":
            q, j = text[i], i + 1
            while j < n and text[j] != q:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)

def arguments(text, start):
    """The top-level arguments of the call whose '(' is at `start`."""
    args, depth, cur, i = [], 0, [], start + 1
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while text[j] != c:
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append("".join(cur).strip())
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    raise ValueError("unclosed call")

# The module a file reports as: the source name in its reports ("src/<module>"), which must be
# the file's own name or, for a module kept in several files, its first part.
SRC_NAME = re.compile(r'constexpr\s+const\s+char\s*\*\s*\w+_SRC\s*=\s*"src/(\w+)"')

faults, used_fixed, sites = [], set(), 0
module_codes = {}   # module -> code name -> (value, file, line)
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.cpp"))):
    stem = os.path.basename(path)[:-4]
    text = strip_comments(open(path, encoding="utf-8").read())
    line_of = lambda at: text.count("\n", 0, at) + 1
    names = set(SRC_NAME.findall(text))
    module = names.pop() if len(names) == 1 else stem
    if names:
        faults.append("%s.cpp: reports under more than one module name" % stem)
    if module != stem and not stem.startswith(module + "_"):
        faults.append("%s.cpp: reports as src/%s, which is neither its own name nor the module it is a part "
                      "of" % (stem, module))
    codes = {}
    for m in re.finditer(r"constexpr\s+int\s+([^;]+);", text):
        for part in m.group(1).split(","):
            name, _, value = (p.strip() for p in part.partition("="))
            if CODE_NAME.match(name):
                codes[name] = (int(value, 0), line_of(m.start()))
                if name in module_codes.setdefault(module, {}):
                    faults.append("%s.cpp:%d: report code %s is named again in src/%s (%s.cpp)"
                                  % (stem, line_of(m.start()), name, module, module_codes[module][name][1]))
                module_codes[module][name] = (int(value, 0), stem, line_of(m.start()))
    for m in re.finditer(r"\b(%s)\s*\(" % "|".join(CALLS), text):
        args = arguments(text, m.end() - 1)
        if any(a.startswith("const ") or a.startswith("bool ") for a in args):
            continue   # the declaration, not a call
        sites += 1
        where = "%s.cpp:%d" % (stem, line_of(m.start()))
        func_at, code_at = CALLS[m.group(1)]
        func = args[func_at]
        code = args[code_at] if code_at is not None else "-"
        if func == "__func__":
            pass
        elif func in PASS_ON.get(module, ()):
            pass
        elif re.fullmatch(r'"\w+"', func) and (module, func.strip('"'), code) in {f[:3] for f in FIXED}:
            used_fixed.add((module, func.strip('"'), code))
        else:
            faults.append("%s: function name %s is typed by hand; pass __func__ (or add the report to the "
                          "list of fixed texts, with its reason)" % (where, func))
        if code == "-" or re.fullmatch(r"[a-z_][\w.\[\]]*", code):
            continue   # a code handed on from the helper's caller, counted where it is named
        if code not in codes:
            faults.append("%s: report code %s is not a named code of this module (constexpr int LINE_... "
                          "or ..._LINE)" % (where, code))
    for name, (value, at) in codes.items():
        uses = len(re.findall(r"\b%s\b" % name, text)) - 1
        if uses != 1:
            faults.append("%s.cpp:%d: report code %s is used at %d report sites, not one" % (stem, at, name, uses))
for module, codes in sorted(module_codes.items()):
    by_value = {}
    for name, (value, stem, at) in codes.items():
        by_value.setdefault(value, []).append(name)
    for value, names in sorted(by_value.items()):
        if len(names) > 1:
            faults.append("src/%s: report code %d is given to %s" % (module, value, " and ".join(sorted(names))))
for entry in FIXED:
    if entry[:3] not in used_fixed:
        faults.append("no report %s of %s with code %s is left: take it off the list of fixed texts"
                      % (entry[1], entry[0], entry[2]))
if sites == 0:
    faults.append("no report calls were found in %s" % sys.argv[1])
for f in faults:
    print(f, file=sys.stderr)
if faults:
    print("report codes FAILED: %d fault(s) above" % len(faults), file=sys.stderr)
    sys.exit(1)
print("report codes: %d report calls, each with its own named code and its real function name "
      "(%d with a fixed one)" % (sites, len(used_fixed)))
EOF
echo "report codes: every report line is a named code"
