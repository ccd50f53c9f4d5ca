#!/usr/bin/env python3
"""Man page and bash completion of a tool, both made from its --help.

The program's own --help (and, when its help lists commands, each command's
--help) is the one source: the man page renders those texts, the completion
offers the options they name. --check-man instead checks that every option the
help texts name appears in the man page, each command's in its own section.

Help texts are read in this form: the first line "usage: ..."; paragraphs; a
line ending in ":" heads a list; list items are indented "  TERM  TEXT" lines,
TERM and TEXT parted by two or more spaces, TEXT continued on lines indented
deeper than TERM.
"""
import argparse
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")
OPTION_WITH_VALUE = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)[ =]([A-Z][A-Z0-9_]*)\b")
ITEM = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")


def run_help(tool, *command):
    result = subprocess.run([tool, *command, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0 or not result.stdout.startswith("usage: "):
        sys.exit(f"{tool} {' '.join(command)} --help failed: {result.stderr or result.stdout}")
    return result.stdout


def parse(text):
    """The usage line and the blocks of a help text: ("para", text), ("head", text) or ("item", term, text)."""
    lines = text.rstrip("\n").split("\n")
    usage = lines[0][len("usage: "):]
    blocks = []
    for line in lines[1:]:
        if not line.strip():
            blocks.append(None)
            continue
        item = ITEM.match(line)
        deeper = line.startswith("   ")
        if deeper and blocks and blocks[-1] and blocks[-1][0] == "item":
            blocks[-1] = ("item", blocks[-1][1], (blocks[-1][2] + " " + line.strip()).strip())
        elif item and not deeper:
            term, text = item.group(1), item.group(2)
            if text is None:  # a term as wide as its column, one space before its text
                term, _, text = term.partition(" ")
            blocks.append(("item", term, text))
        elif line.endswith(":") and not line.startswith(" "):
            blocks.append(("head", line[:-1]))
        elif blocks and blocks[-1] and blocks[-1][0] == "para":
            blocks[-1] = ("para", blocks[-1][1] + " " + line.strip())
        else:
            blocks.append(("para", line.strip()))
    return usage, [block for block in blocks if block]


def commands_of(blocks):
    """Command names listed under a "commands" heading."""
    names, listing = [], False
    for block in blocks:
        if block[0] == "head":
            listing = block[1].lower() == "commands"
        elif block[0] == "item" and listing and not block[1].startswith("-"):
            names.append(block[1].split()[0])
        elif block[0] == "para":
            listing = False
    return names


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def render_blocks(blocks):
    out = []
    for block in blocks:
        if block[0] == "para":
            out += [".PP", roff(block[1])]
        elif block[0] == "head":
            out += [".PP", f".B {roff(block[1])}:"]
        else:
            out += [".TP", f"\\fB{roff(block[1])}\\fR", roff(block[2])]
    return out


def summary(blocks):
    first = next(block[1] for block in blocks if block[0] == "para")
    sentence = first.split(". ")[0].rstrip(".")
    return sentence[0].lower() + sentence[1:]


def man_page(name, version, main, commands):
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
    return "\n".join(lines) + "\n"


def options_in(text):
    return sorted(set(OPTION.findall(text)))


def offered_options(text):
    """Options to complete: those of the usage line and of the list terms, and --help."""
    usage, blocks = parse(text)
    terms = " ".join(block[1] for block in blocks if block[0] == "item")
    return sorted(set(options_in(usage + " " + terms)) | {"--help"})


def file_options(texts):
    """Options whose value is a file: those shown with the value name FILE."""
    return sorted({option for text in texts for option, value in OPTION_WITH_VALUE.findall(text) if value == "FILE"})


def value_options(texts):
    return sorted({option for text in texts for option, _ in OPTION_WITH_VALUE.findall(text)})


def completion(name, main_text, command_texts):
    function = "_fwtools_" + re.sub(r"\W", "_", name)
    texts = [main_text] + list(command_texts.values())
    out = [
        f"# bash completion for {name}, generated from its --help",
        f"{function}() {{",
        '  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}',
        "  case $prev in",
    ]
    files = file_options(texts)
    others = [option for option in value_options(texts) if option not in files]
    if files:
        out.append(f"    {'|'.join(files)}) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;")
    if others:
        out.append(f"    {'|'.join(others)}) COMPREPLY=(); return ;;")
    out.append("  esac")
    if command_texts:
        out += [
            "  if [[ $COMP_CWORD -eq 1 ]]; then",
            f"    COMPREPLY=($(compgen -W \"{' '.join(list(command_texts) + offered_options(main_text))}\" -- \"$cur\"))",
            "    return",
            "  fi",
            "  local options",
            "  case ${COMP_WORDS[1]} in",
        ]
        for command, text in command_texts.items():
            out.append(f"    {command}) options=\"{' '.join(offered_options(text))}\" ;;")
        out += ["    *) return ;;", "  esac"]
    else:
        out.append(f"  local options=\"{' '.join(offered_options(main_text))}\"")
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


def unroff(text):
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "").replace("\\fB", "").replace("\\fR", "")


def check_man(main_text, command_texts, page):
    """Problems: options of a help text that its part of the man page leaves out."""
    page = unroff(page)
    sections = dict(re.findall(r"^\.SS (\S+)\n(.*?)(?=^\.S[SH] |\Z)", page, re.M | re.S))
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
    parser.add_argument("--check-man", metavar="PAGE")
    args = parser.parse_args()

    main_text = run_help(args.tool)
    main_parsed = parse(main_text)
    command_texts = {command: run_help(args.tool, command) for command in commands_of(main_parsed[1])}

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
        file.write(man_page(args.name, args.version, main_parsed, commands))
    with open(args.completion, "w", encoding="utf-8") as file:
        file.write(completion(args.name, main_text, command_texts))


if __name__ == "__main__":
    main()
