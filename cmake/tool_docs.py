#!/usr/bin/env python3
"""Man page and bash and zsh completions of a tool, all made from its --help.

The program's own --help (and, when its help lists commands, each command's
--help) is the one source: the man page renders those texts, the completions
offer the options they name. --check-man instead checks that every option the
help texts name appears in the man page, each command's in its own section.

Help texts are read in CLI11's layout: description lines, "Usage: ...",
sections headed "Name:" whose items are "  TERM  TEXT" lines (TEXT from a fixed
column, or on the next lines at that column when TERM is wider), then
paragraphs.
"""
import argparse
import json
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")
VALUE = re.compile(r"^([A-Z][A-Z0-9_]*)(?::\{([^}]*)\})?(?=\s|$)")


def run_help(tool, *command):
    result = subprocess.run([tool, *command, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0 or "Usage: " not in result.stdout:
        sys.exit(f"{tool} {' '.join(command)} --help failed: {result.stderr or result.stdout}")
    return result.stdout


def run_output(tool, *arguments):
    result = subprocess.run([tool, *arguments], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{tool} {' '.join(arguments)} failed: {result.stderr}")
    return result.stdout


def item_column(lines):
    """The column where item texts start: the indent of the lines that continue an item."""
    indents = [len(line) - len(line.lstrip(" ")) for line in lines if line.startswith("   ") and line.strip()]
    return min(indents) if indents else 30


def parse(text):
    """The usage line and the blocks of a help text: ("para", lines), ("head", name) or ("item", term, text)."""
    lines = text.rstrip("\n").split("\n")
    column = item_column(lines)
    usage, blocks, listing = "", [], False
    for line in lines:
        if line.startswith("Usage: "):
            usage, listing = line[len("Usage: "):], False
            blocks.append(None)
        elif not line.strip():
            listing = False
            blocks.append(None)
        elif re.fullmatch(r"[A-Z][\w ]*:", line):
            listing = True
            blocks.append(("head", line[:-1]))
        elif listing and line.startswith("   ") and blocks[-1] and blocks[-1][0] == "item":
            blocks[-1] = ("item", blocks[-1][1], (blocks[-1][2] + " " + line.strip()).strip())
        elif listing and line.startswith("  "):
            split = len(line) > column and line[column - 1] == " "
            term = line[:column] if split else line
            blocks.append(("item", term.strip(), line[column:].strip() if split else ""))
        elif blocks and blocks[-1] and blocks[-1][0] == "para":
            blocks[-1] = ("para", blocks[-1][1] + [line.strip()])
        else:
            blocks.append(("para", [line.strip()]))
    return usage, [block for block in blocks if block]


def names_and_value(term):
    """An item's option names and the kind of its value: None, "FILE", a list of choices, a
    NameList (LIST:{...}: a comma-separated list of those names, each may carry + or -), or "TEXT"."""
    first, _, rest = term.partition(" ")
    names = [name for name in first.split(",") if name.startswith("-")]
    value = VALUE.match(rest)
    if not value:
        return names, None
    if value.group(2) and value.group(1) == "LIST":
        return names, NameList(value.group(2).split(","))
    if value.group(2):
        return names, value.group(2).split(",")
    return names, value.group(1)


class NameList(tuple):
    """The names of a comma-separated list value."""


def commands_of(blocks):
    """Command names listed under a "commands" heading."""
    names, listing = [], False
    for block in blocks:
        if block[0] == "head":
            listing = block[1].lower() in ("commands", "subcommands")
        elif block[0] == "item" and listing and not block[1].startswith("-"):
            names.append(block[1].split()[0])
    return names


def roff(text):
    """Text for a roff line: backslashes, hyphens and characters past ASCII escaped."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    text = "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)
    return "\\&" + text if text[:1] in (".", "'") else text


def inline(text):
    """Markdown's inline marks as fonts: `code` and **strong** bold, *emphasis* italic, links as their text."""
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("\\fB" + roff(part[1:-1]) + "\\fR")
            continue
        part = roff(part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", part)
        part = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"\\fI\1\\fR", part)
        out.append(part)
    return "".join(out)


def term_roff(term, is_command):
    """An item's term: option names and commands bold, value names italic."""
    if is_command:
        return f"\\fB{roff(term)}\\fR"
    first, _, rest = term.partition(" ")
    if not first.startswith("-"):
        return f"\\fI{roff(term)}\\fR"
    names = ", ".join(f"\\fB{roff(name)}\\fR" for name in first.split(","))
    if not rest:
        return names
    value, brace, choices = rest.partition(":{")
    value = re.sub(r"[A-Z][A-Z0-9_]*", lambda name: f"\\fI{name.group(0)}\\fR", roff(value))
    return f"{names} {value}{roff(brace + choices)}"


def render_blocks(blocks, skip=()):
    """Help blocks as filled roff paragraphs and tagged items; paragraphs in skip left out."""
    out, commands = [], False
    for block in blocks:
        if block[0] == "para":
            text = " ".join(block[1])
            if text not in skip:
                out += [".PP", roff(text)]
        elif block[0] == "head":
            commands = block[1].lower() in ("commands", "subcommands")
            out += [".PP", f".B {roff(block[1])}:"]
        else:
            out += [".TP", term_roff(block[1], commands), roff(block[2])]
    return out


def summary(blocks):
    first = " ".join(next(block[1] for block in blocks if block[0] == "para"))
    sentence = first.split(". ")[0].rstrip(".")
    return sentence[0].lower() + sentence[1:]


def synopsis(usage):
    """A usage line with the program and command names bold and the rest italic."""
    words, out, naming = usage.split(), [], True
    for word in words:
        if naming and re.fullmatch(r"[a-z][\w-]*", word):
            out.append(f"\\fB{roff(word)}\\fR")
            continue
        naming = False
        out.append(re.sub(r"([A-Z][A-Z0-9_]*)", r"\\fI\1\\fR", roff(word)))
    return " ".join(out)


def markdown_roff(text, top_level_sections=False):
    """Markdown as man macros: "#" a section (or, when top_level_sections is
    off, the document's title, left out), "##" a subsection, paragraphs filled,
    "- " items as bullets (their indented lines belong to them), fenced blocks
    and tables preformatted."""
    lines, out = text.splitlines(), []
    paragraph, in_item = [], False

    def flush():
        nonlocal paragraph
        if paragraph:
            out.extend([".IP \\(bu 2" if paragraph[0] == "item" else ".IP \"\" 2" if paragraph[0] == "more" else ".PP",
                        inline(" ".join(paragraph[1:]))])
            paragraph = []

    index = 0
    while index < len(lines):
        line = lines[index]
        stripped = line.strip()
        index += 1
        if stripped.startswith("```"):
            flush()
            block = []
            while index < len(lines) and not lines[index].strip().startswith("```"):
                block.append(lines[index])
                index += 1
            index += 1
            indent = min((len(l) - len(l.lstrip()) for l in block if l.strip()), default=0)
            out += [".PP" if not in_item else ".IP \"\" 2", ".RS 4" if not in_item else ".RS 2", ".nf"]
            out += [roff(l[indent:]) if l.strip() else "" for l in block]
            out += [".fi", ".RE"]
        elif not stripped:
            flush()
        elif line.startswith("#"):
            flush()
            in_item = False
            level = len(line) - len(line.lstrip("#"))
            title = line.lstrip("#").strip()
            if level == 1 and top_level_sections:
                out.append(f".SH {roff(title.upper())}")
            elif level > 1:
                out.append(f".SS {roff(title)}")
        elif stripped.startswith("|"):
            flush()
            out += [".PP", ".RS 4", ".nf"]
            while True:
                if not re.fullmatch(r"\|[-|: ]+\|", stripped):
                    out.append(roff(stripped))
                if index >= len(lines) or not lines[index].strip().startswith("|"):
                    break
                stripped = lines[index].strip()
                index += 1
            out += [".fi", ".RE"]
        elif line.startswith("- "):
            flush()
            in_item = True
            paragraph = ["item", stripped[2:]]
        elif in_item and line.startswith("  "):
            if not paragraph:
                paragraph = ["more"]
            paragraph.append(stripped)
        else:
            if not paragraph:
                in_item = False
                paragraph = ["para"]
            paragraph.append(stripped)
    flush()
    return out


def breakable(text):
    """Text that may break after its commas and slashes, and in a long run of
    hexadecimal digits every 32 of them, where a line has no room for it."""
    text = re.sub(r"[0-9A-F]{32}(?=[0-9A-F])", lambda digits: digits.group(0) + "\x00", text)
    return roff(text.replace(",", ",\x00").replace("/", "/\x00")).replace("\x00", "\\:")


def keyword_section(reference):
    """The keyword reference (devpath keywords --json, and the note that leads its text) as a section."""
    note, document = reference
    out = [".SH DEVICE\\-NODE KEYWORDS", ".PP", roff(note)]
    for keyword in json.loads(document)["keywords"]:
        form = "".join(f"\\fI{roff(part)}\\fR" if part not in "()," else part
                       for part in re.split(r"([(),])", keyword["form"][len(keyword["keyword"]):]) if part)
        if keyword["type"] is None:
            node = "node type and sub-type: the first two parameters"
        else:
            name = f" ({keyword['type_name']})" if keyword["type_name"] else ""
            sub = (f"sub-type 0x{keyword['sub_type']:02X}" if keyword["sub_type"] is not None
                   else "sub-type: the first parameter")
            node = f"node type 0x{keyword['type']:02X}{name}, {sub}"
        out += [".TP", f"\\fB{roff(keyword['keyword'])}\\fR{form}", roff(f"{keyword['summary']}; {node}."), ".RS"]
        for parameter in keyword["parameters"]:
            out += [".TP 16", f"\\fI{roff(parameter['name'])}\\fR", roff(parameter["meaning"])]
        example = f"Example: \\fB{breakable(keyword['example'])}\\fR, the node {breakable(keyword['example_hex'])}"
        if keyword["prints_as"]:
            example += f", printed as \\fB{breakable(keyword['prints_as'])}\\fR"
        out += [".PP", example + ".", ".RE"]
    return out


def man_page(name, version, main, commands, sections=(), pages=(), keywords=None):
    """The page: NAME, SYNOPSIS, DESCRIPTION and COMMANDS from the help texts,
    the exit statuses of the program's help as EXIT STATUS, the keyword
    reference, the Markdown sections, then the Markdown pages' own sections
    (EXAMPLES, FILES, SEE ALSO and the like)."""
    usage, blocks = main
    exit_status = [b for b in blocks if b[0] == "para" and b[1][0].startswith("Exit status:")]
    description = [b for b in blocks if b not in exit_status]
    if commands:
        # Each command has its section below: the program's list of them is left out.
        listing, kept = False, []
        for block in description:
            if block[0] != "item":
                listing = block[0] == "head" and block[1].lower() in ("commands", "subcommands")
            if not listing:
                kept.append(block)
        description = kept
    shared = {" ".join(b[1]) for b in blocks if b[0] == "para"}
    lines = [
        f'.TH {name.upper()} 1 "" "fwtools {version}" "User Commands"',
        # Paths, keywords and hex are long words a reader copies: never
        # hyphenated, and lines left-aligned rather than stretched around them.
        ".nh",
        ".ad l",
        ".SH NAME",
        f"{name} \\- {roff(summary(blocks))}",
        ".SH SYNOPSIS",
        synopsis(usage),
    ]
    for _, (command_usage, _) in commands:
        lines += [".br", synopsis(command_usage)]
    lines += [".SH DESCRIPTION"] + render_blocks(description)
    if commands:
        lines.append(".SH COMMANDS")
        for command, (command_usage, command_blocks) in commands:
            lines += [f".SS {roff(command)}", synopsis(command_usage)]
            lines += render_blocks(command_blocks, skip=shared)
    if exit_status:
        lines += [".SH EXIT STATUS", ".PP", roff(" ".join(exit_status[0][1])[len("Exit status: "):])]
    if keywords:
        lines += keyword_section(keywords)
    for title, text in sections:
        lines += [f".SH {roff(title)}"] + markdown_roff(text)
    for text in pages:
        lines += markdown_roff(text, top_level_sections=True)
    return "\n".join(lines) + "\n"


def options_in(text):
    return sorted(set(OPTION.findall(text)))


def option_items(text):
    """(names, value kind) of each option item of a help text."""
    _, blocks = parse(text)
    items = [names_and_value(block[1]) for block in blocks if block[0] == "item"]
    return [(names, value) for names, value in items if names]


def completion_body(text, indent):
    """The lines that complete the options of one help text and their values."""
    items = option_items(text)
    pad = " " * indent
    out = [f"{pad}case $prev in"]
    files = [name for names, value in items if value == "FILE" for name in names]
    if files:
        out.append(f'{pad}  {"|".join(files)}) COMPREPLY=($(compgen -f -- "$cur")); return ;;')
    for names, value in items:
        if isinstance(value, list):
            out.append(f'{pad}  {"|".join(names)}) COMPREPLY=($(compgen -W "{" ".join(value)}" -- "$cur")); return ;;')
        elif isinstance(value, NameList):
            # The last item of the list, after any + or -; the items before it stay.
            out.append(f'{pad}  {"|".join(names)}) local head=${{cur%"${{cur##*,}}"}} item=${{cur##*,}} sign=')
            out.append(f'{pad}    [[ $item == [+-]* ]] && sign=${{item:0:1}} item=${{item:1}}')
            out.append(f'{pad}    COMPREPLY=($(compgen -P "$head$sign" -W "{" ".join(value)}" -- "$item")); return ;;')
    others = [name for names, value in items
              if value and value != "FILE" and not isinstance(value, (list, NameList)) for name in names]
    if others:
        out.append(f'{pad}  {"|".join(others)}) COMPREPLY=(); return ;;')
    out.append(f"{pad}esac")
    out.append(f'{pad}options="{" ".join(name for names, _ in items for name in names)}"')
    return out


def completion(name, main_text, command_texts):
    function = "_fwtools_" + re.sub(r"\W", "_", name)
    out = [
        f"# bash completion for {name}, generated from its --help",
        f"{function}() {{",
        '  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options',
        '  # bash splits "--opt=value" at "=": the option is the word before it, and a bare "=" is no value yet.',
        '  [[ $prev == = && $COMP_CWORD -gt 1 ]] && prev=${COMP_WORDS[COMP_CWORD-2]}',
        '  [[ $cur == = ]] && cur=',
    ]
    if command_texts:
        main_options = " ".join(n for names, _ in option_items(main_text) for n in names)
        out += [
            "  if [[ $COMP_CWORD -eq 1 ]]; then",
            f'    COMPREPLY=($(compgen -W "{" ".join(command_texts)} {main_options}" -- "$cur"))',
            "    return",
            "  fi",
            "  case ${COMP_WORDS[1]} in",
        ]
        for command, text in command_texts.items():
            out.append(f"    {command})")
            out += completion_body(text, 6)
            out.append("      ;;")
        out += ["    *) return ;;", "  esac"]
    else:
        out += completion_body(main_text, 2)
    out += [
        "  if [[ $cur == -* ]]; then",
        '    COMPREPLY=($(compgen -W "$options" -- "$cur"))',
        "  else",
        '    COMPREPLY=($(compgen -f -- "$cur"))',
        "  fi",
        "}",
        f"complete -o filenames -F {function} {name}",
    ]
    return "\n".join(out) + "\n"


def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_option_words(text, function):
    """The _arguments words of the options of one help text, each option once."""
    _, blocks = parse(text)
    words, seen = [], set()
    for block in blocks:
        if block[0] != "item":
            continue
        names, value = names_and_value(block[1])
        about = re.sub(r"([\\\[\]])", r"\\\1", block[2].split(". ")[0].split("; ")[0][:70])
        if isinstance(value, NameList):
            action = f":value:{function}_items {' '.join(value)}"
        elif isinstance(value, list):
            action = f":value:({' '.join(value)})"
        elif value == "FILE":
            action = ":file:_files"
        elif value:
            action = f":{value.lower()}: "
        else:
            action = ""
        for name in names:
            if name not in seen:
                seen.add(name)
                equals = "=" if value and name.startswith("--") else ""
                words.append(zsh_quote(f"*{name}{equals}[{about}]{action}"))
    return words


def zsh_completion(name, main_text, command_texts):
    """A zsh completion of the same options and values as the bash one, for
    share/zsh/vendor-completions/_NAME."""
    function = "_fwtools_" + re.sub(r"\W", "_", name)
    out = [f"#compdef {name}", f"# zsh completion for {name}, generated from its --help", ""]
    if any(f"{function}_items" in word for text in [main_text, *command_texts.values()] for word in zsh_option_words(text, function)):
        out += [
            "# The last item of a comma-separated list of names, after any + or -.",
            f"{function}_items() {{",
            "  compset -P '*,'",
            "  compset -P '[+-]'",
            "  compadd -q -S , -- \"$@\"",
            "}",
            "",
        ]
    out += [
        f"{function}() {{",
        "  local curcontext=$curcontext state state_descr line",
        "  typeset -A opt_args",
    ]
    if command_texts:
        commands = " ".join(command_texts)
        out += [f"  _arguments -C {' '.join(zsh_option_words(main_text, function))} ': :({commands})' '*:: :->args'",
                "  [[ $state == args ]] || return",
                "  case $words[1] in"]
        for command, text in command_texts.items():
            subs = commands_of(parse(text)[1])
            first = f" ': :({' '.join(subs)})'" if subs else ""
            out.append(f"    {command}) _arguments {' '.join(zsh_option_words(text, function))}{first} '*:file:_files' ;;")
        out.append("  esac")
    else:
        out.append(f"  _arguments {' '.join(zsh_option_words(main_text, function))} '*:file:_files'")
    out += ["}", "", f'{function} "$@"']
    return "\n".join(out) + "\n"


def completion_texts(command_texts):
    """The help texts by top-level command, each holding its subcommands' options too."""
    merged = {}
    for command, text in command_texts.items():
        top = command.split(" ")[0]
        merged[top] = merged.get(top, "") + "\n" + text
    return merged


def unroff(text):
    for mark in ("\\&", "\\fB", "\\fI", "\\fR"):
        text = text.replace(mark, "")
    return text.replace("\\-", "-").replace("\\e", "\\")


def check_man(main_text, command_texts, page):
    """Problems: options of a help text that its part of the man page leaves out."""
    page = unroff(page)
    sections = dict(re.findall(r"^\.SS ([^\n]+)\n(.*?)(?=^\.S[SH] |\Z)", page, re.M | re.S))
    problems = []
    for command, text in [("", main_text)] + list(command_texts.items()):
        part = sections.get(command, "") if command else page
        where = f"section {command}" if command else "the page"
        if command and not part:
            problems.append(f"the man page has no section for the command {command}")
        for option in options_in(text):
            if not re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", part):
                problems.append(f"{option} of '{command or 'the program'} --help' is missing from {where}")
    return problems


def rendered_problems(text):
    """Markdown left unconverted, or a section every page has missing, in the page as man shows it."""
    text = re.sub(r"\x1b\[[0-9;]*m", "", re.sub(r".\x08", "", text))
    problems = 0
    for mark in ("`", "**"):
        if mark in text:
            print(f"the rendered page holds Markdown's {mark}")
            problems += 1
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
        if not re.search(rf"^{section}$", text, re.M):
            print(f"the rendered page has no {section} section")
            problems += 1
    return problems


def check_roff(page):
    """0 when groff and man render the page without a warning, with its sections and no Markdown left;
    77 (skipped) without them."""
    runs = [["groff", "-ww", "-z", "-man", "-Tutf8", page],
            ["man", "--warnings=all", "-l", "-Tutf8", page]]
    problems = 0
    for command in runs:
        try:
            result = subprocess.run(command, capture_output=True, text=True, check=False,
                                    env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "MANWIDTH": "80"})
        except FileNotFoundError:
            print(f"{command[0]} is not installed: the page is not checked")
            return 77
        if result.returncode != 0 or result.stderr.strip():
            print(f"{' '.join(command)}:\n{result.stderr}")
            problems += 1
        if command[0] == "man":
            problems += rendered_problems(result.stdout)
    if not problems:
        print(f"{page}: groff and man render it without a warning")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tool", help="the built program")
    parser.add_argument("--name", required=True)
    parser.add_argument("--version", default="")
    parser.add_argument("--man")
    parser.add_argument("--completion")
    parser.add_argument("--zsh-completion")
    parser.add_argument("--check-man", metavar="PAGE")
    parser.add_argument("--section", nargs=2, action="append", default=[], metavar=("TITLE", "MARKDOWN"),
                        help="a further section of the page from a Markdown file")
    parser.add_argument("--page", action="append", default=[], metavar="MARKDOWN",
                        help="sections of the page written by hand, one per top-level heading")
    parser.add_argument("--check-roff", metavar="PAGE",
                        help="render PAGE with groff and man, and fail on any warning")
    args = parser.parse_args()

    if args.check_roff:
        sys.exit(check_roff(args.check_roff))
    main_text = run_help(args.tool)
    main_parsed = parse(main_text)
    command_texts = {}
    for command in commands_of(main_parsed[1]):
        command_texts[command] = run_help(args.tool, command)
        # A command's own subcommands ("boot create") get sections of their own.
        for sub in commands_of(parse(command_texts[command])[1]):
            command_texts[f"{command} {sub}"] = run_help(args.tool, command, sub)

    if args.check_man:
        with open(args.check_man, encoding="utf-8") as file:
            problems = check_man(main_text, command_texts, file.read())
        for problem in problems:
            print(f"{args.name}: {problem}")
        checked = len(options_in(main_text)) + sum(len(options_in(text)) for text in command_texts.values())
        print(f"{args.name}: {checked} options of --help checked against {args.check_man}")
        sys.exit(1 if problems else 0)

    commands = [(command, parse(text)) for command, text in command_texts.items()]
    with open(args.man, "w", encoding="utf-8") as file:
        sections = []
        for title, path in args.section:
            with open(path, encoding="utf-8") as markdown:
                sections.append((title, markdown.read()))
        pages = []
        for path in args.page:
            with open(path, encoding="utf-8") as markdown:
                pages.append(markdown.read())
        keywords = None
        # A program with a keywords command gets its reference as a section.
        if "keywords" in command_texts:
            note = run_output(args.tool, "keywords").split("\n\n")[0].replace("\n", " ")
            keywords = (note, run_output(args.tool, "keywords", "--json"))
        file.write(man_page(args.name, args.version, main_parsed, commands, sections, pages, keywords))
    with open(args.completion, "w", encoding="utf-8") as file:
        file.write(completion(args.name, main_text, completion_texts(command_texts)))
    if args.zsh_completion:
        with open(args.zsh_completion, "w", encoding="utf-8") as file:
            file.write(zsh_completion(args.name, main_text, completion_texts(command_texts)))


if __name__ == "__main__":
    main()
