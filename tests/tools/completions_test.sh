#!/usr/bin/env bash
# The generated completions of devpath: bash completes the attribute names of
# -a (each one devpath accepts, in a list and after + or -) and of
# --variable-attributes; the zsh completion offers the same names for -a in
# every command that has it and, where zsh is installed, parses and completes
# them in an interactive zsh.
#   completions_test.sh DEVPATH BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail
devpath=$1 bash_completion=$2 zsh_completion=$3
failed=0
fail() {
  echo "completions: $*" >&2
  failed=1
}

# The words bash offers for LINE, the cursor at its end. LINE is split at
# blanks only: bash's own split of "--opt=value" is written "--opt = value".
complete_line() {
  bash -c 'source "$1"; read -ra COMP_WORDS <<<"$2"; [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _fwtools_devpath; echo "${COMPREPLY[*]}"' _ "$bash_completion" "$1"
}

names=$(complete_line "devpath make-load-option -a ")
[[ " $names " == *" active "* ]] || fail "-a offers '$names', not active among them"
for name in $names; do
  "$devpath" make-load-option -d x -p 'Pci(0x0,0x0)' -a "$name" >/dev/null 2>&1 ||
    fail "-a offers $name, which make-load-option refuses"
done
variable_names=$(complete_line "devpath make-load-option --efivarfs --variable-attributes ")
[ -n "$variable_names" ] || fail "--variable-attributes offers nothing"
for name in $variable_names; do
  "$devpath" make-load-option -d x -p 'Pci(0x0,0x0)' --efivarfs --variable-attributes "$name" >/dev/null 2>&1 ||
    fail "--variable-attributes offers $name, which make-load-option refuses"
done

while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  [ "$got" = "$expected" ] || fail "'$line' completes to '$got', not '$expected'"
done <<'CASES'
devpath make-load-option -a act|active
devpath boot create --attributes active,h|active,hidden
devpath boot edit 0001 -a +active,-f|+active,-force-reconnect
devpath edit-load-option entry.bin -a -hid|-hidden
devpath make-load-option --variable-attributes non-volatile,r|non-volatile,runtime
devpath make-load-option -a zz|
devpath make-load-option --attributes = +hid|+hidden
devpath make-load-option --variable-attributes =|non-volatile boot-service runtime
CASES

# The command line an interactive zsh leaves after TAB at the end of LINE,
# with the completion loaded from its folder. A typed "XEND" marks the end;
# typing it drops the suffix zsh adds and would drop on a blank ("," or "=").
zsh_driver=$(
  cat <<'ZSH'
zmodload zsh/zpty
zpty shell 'PS1="> " TERM=dumb zsh -f -i'
zpty -w shell "fpath=(${1:h} \$fpath); autoload -U compinit; compinit -u -D; devpath() { :; }; print READY"
zpty -r -m shell out '*READY*' && zpty -r -m shell out '*> '
zpty -w -n shell "$2"$'\t'
sleep 0.5
zpty -w -n shell $'\C-eXEND\n'
zpty -r -m shell out '*XEND*'
zpty -d shell
print -r -- "$out"
ZSH
)
zsh_complete_line() {
  # The echo without terminal controls, each erased character taken out.
  timeout 20 zsh -f -c "$zsh_driver" _ "$zsh_completion" "$1" | tr -d '\r' |
    sed -e 's/\x1b\[[?0-9;]*[a-zA-Z]//g' -e ':a' -e 's/.\x08 \x08//' -e 'ta' | grep -o '[^>]*XEND' | sed 's/XEND$//'
}

if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion" || fail "$zsh_completion does not parse"
  while IFS='|' read -r line expected; do
    got=$(zsh_complete_line "$line")
    [ "$got" = "$expected" ] || fail "zsh: '$line' completes to '$got', not '$expected'"
  done <<'CASES'
devpath make-load-option -a act|devpath make-load-option -a active
devpath boot create --attributes active,h|devpath boot create --attributes active,hidden
devpath edit-load-option entry.bin -a +active,-forc|devpath edit-load-option entry.bin -a +active,-force-reconnect
devpath make-load-option --variable-attributes non-volatile,r|devpath make-load-option --variable-attributes non-volatile,runtime
devpath make-load-option --input-f|devpath make-load-option --input-format
CASES
else
  echo "completions: zsh is not installed, so $zsh_completion is checked for its form only"
fi
head -n 1 "$zsh_completion" | grep -qx '#compdef devpath' || fail "$zsh_completion does not start with #compdef devpath"
for command in boot make-load-option edit-load-option; do
  grep -q "^    $command) _arguments .*'\\*-a\\[[^']*\\]:value:_fwtools_devpath_items $names'" "$zsh_completion" ||
    fail "the zsh completion of $command does not offer the names of -a"
done
[ "$failed" -eq 0 ] && echo "completions: -a and --variable-attributes complete to names devpath accepts, in bash and in zsh"
exit "$failed"
