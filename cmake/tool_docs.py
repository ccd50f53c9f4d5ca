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
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def render_blocks(blocks):
    out = []
    for block in blocks:
        if block[0] == "para":
            out += [".PP", "\n.br\n".join(roff(line) for line in block[1])]
        elif block[0] == "head":
            out += [".PP", f".B {roff(block[1])}:"]
        else:
            out += [".TP", f"\\fB{roff(block[1])}\\fR", roff(block[2])]
    return out


def summary(blocks):
    first = next(block[1][0] for block in blocks if block[0] == "para")
    sentence = first.split(". ")[0].rstrip(".")
    return sentence[0].lower() + sentence[1:]


def markdown_section(title, text):
    """A page section from a Markdown file: headings become subsections, the
    rest is kept as it stands, preformatted."""
    lines = [f".SH {roff(title)}"]
    body = []

    def flush():
        if body:
            lines.extend([".nf"] + [roff(line) for line in body] + [".fi"])
            body.clear()

    for line in text.splitlines():
        if line.startswith("#"):
            flush()
            if not line.startswith("# "):
                lines.append(f".SS {roff(line.lstrip('#').strip())}")
        elif line.strip() != "```":
            body.append(line)
    flush()
    return lines


def man_page(name, version, main, commands, sections=()):
    usage, blocks = main
    lines = [
        f'.TH {name.upper()} 1 "" "fwtools {version}" "User Commands"',
        ".SH NAME",
        f"{name} \\- {roff(summary(blocks))}",
        ".SH SYNOPSIS",
        ".nf",
        roff(usage),
    ]
    lines += [roff(command_usage) for _, (command_usage, _) in commands]
    lines += [".fi", ".SH DESCRIPTION"] + render_blocks(blocks)
    if commands:
        lines.append(".SH COMMANDS")
        for command, (command_usage, command_blocks) in commands:
            lines += [f".SS {roff(command)}", ".nf", roff(command_usage), ".fi"]
            lines += render_blocks(command_blocks)
    for title, text in sections:
        lines += markdown_section(title, text)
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


def zsh_specs(text, function):
    """The _arguments specs of the options of one help text, each option once."""
    _, blocks = parse(text)
    specs, seen = [], set()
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
                specs.append(zsh_quote(f"*{name}{equals}[{about}]{action}"))
    return specs


def zsh_completion(name, main_text, command_texts):
    """A zsh completion of the same options and values as the bash one, for
    share/zsh/vendor-completions/_NAME."""
    function = "_fwtools_" + re.sub(r"\W", "_", name)
    out = [f"#compdef {name}", f"# zsh completion for {name}, generated from its --help", ""]
    if any(f"{function}_items" in spec for text in [main_text, *command_texts.values()] for spec in zsh_specs(text, function)):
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
        out += [f"  _arguments -C {' '.join(zsh_specs(main_text, function))} ': :({commands})' '*:: :->args'",
                "  [[ $state == args ]] || return",
                "  case $words[1] in"]
        for command, text in command_texts.items():
            subs = commands_of(parse(text)[1])
            first = f" ': :({' '.join(subs)})'" if subs else ""
            out.append(f"    {command}) _arguments {' '.join(zsh_specs(text, function))}{first} '*:file:_files' ;;")
        out.append("  esac")
    else:
        out.append(f"  _arguments {' '.join(zsh_specs(main_text, function))} '*:file:_files'")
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
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "").replace("\\fB", "").replace("\\fR", "")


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
    args = parser.parse_args()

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
        file.write(man_page(args.name, args.version, main_parsed, commands, sections))
    with open(args.completion, "w", encoding="utf-8") as file:
        file.write(completion(args.name, main_text, completion_texts(command_texts)))
    if args.zsh_completion:
        with open(args.zsh_completion, "w", encoding="utf-8") as file:
            file.write(zsh_completion(args.name, main_text, completion_texts(command_texts)))


if __name__ == "__main__":
    main()
