#!/usr/bin/env bash
# The bash completion: what it offers for each place of each option, in a scratch folder.
# Usage: completion_test.sh COMPLETION-SCRIPT
set -u
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir sub other.qz
touch a.qz b.txt 'c d.qz' sub/e.qz

failures=0
# expect "WORDS..." EXPECTED: completes the last word; EXPECTED is the sorted offers, one a line.
expect() {
    local line=$1 expected=$2
    read -r -a COMP_WORDS <<<"$line"
    [ "${line: -1}" = " " ] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qzarchive
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d')
    if [ "$got" != "$(printf '%s' "$expected" | sort)" ]; then
        printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$line" "$(echo $expected)" \
            "$(echo $got)"
        failures=$((failures + 1))
    fi
}

nl=$'\n'
long_commands="--create$nl--extract$nl--list$nl--test$nl--compare$nl--diff$nl-d"
expect "qzarchive -" "-a$nl-a64$nl-aU$nl-a64U$nl-x$nl-l$nl-t$nl-h$nl--help$nl--version$nl$long_commands"
expect "qzarchive --v" "--version"
expect "qzarchive --e" "--extract"
expect "qzarchive --d" "--diff"
# Archives to read: *.qz files and folders first.
for option in -x -l -t; do
    expect "qzarchive $option " "a.qz${nl}c d.qz${nl}other.qz${nl}sub"
done
expect "qzarchive -l sub/" "sub/e.qz"
# No archive among the names: any file.
expect "qzarchive -t b" "b.txt"
# Extraction's target: folders only.
expect "qzarchive -x a.qz " "other.qz${nl}sub"
# Create: any file or folder to pack, any name for the archive.
for option in -a -a64U; do
    expect "qzarchive $option " "a.qz${nl}b.txt${nl}c d.qz${nl}other.qz${nl}sub"
    expect "qzarchive $option sub a" "a.qz"
done
# Nothing beyond what an option takes.
expect "qzarchive -l a.qz " ""
expect "qzarchive -x a.qz sub " ""
expect "qzarchive -a sub a.qz " ""
expect "qzarchive --help " ""
expect "qzarchive --version " ""

# The long commands, a case a line: WORDS|OFFERS, the offers separated by ";". Bash splits
# "--opt=VALUE" into "--opt" "=" "VALUE" (the rows with " = "); with "=" left out of
# COMP_WORDBREAKS it stays one word.
all="a.qz;b.txt;c d.qz;other.qz;sub"
archives="a.qz;c d.qz;other.qz;sub"
folders="other.qz;sub"
common="-v;--verbose;--exclude=;--exclude-from=;--exclude-vcs;-T;--files-from=;--null;--help"
while IFS='|' read -r line expected; do
    expect "$line" "${expected//;/$nl}"
done <<EOF
qzarchive --create -|$common;-C;--directory=;--level=;--keep-going;--strict
qzarchive --extract a.qz -|$common;-C;--directory=;--skip-old-files;--keep-newer-files;--overwrite;--salvage;-O;--to-stdout;--strip-components=
qzarchive --list -|$common;--strip-components=
qzarchive --compare -|$common;-C;--directory=
qzarchive -d a.qz -|$common;-C;--directory=
qzarchive --extract --st|--strip-components=
qzarchive --list --strip-components |
qzarchive --extract --strip-components 1 |$archives
qzarchive --create -T |$all
qzarchive --create a.qz --files-from=b|--files-from=b.txt
qzarchive --extract -Tb|-Tb.txt
qzarchive --list -T b.txt |$archives
qzarchive --diff -C sub |$archives
qzarchive --compare a.qz |
qzarchive --test a.qz sub -|$common
qzarchive --create --k|--keep-going
qzarchive --create --s|--strict
qzarchive --extract -C |$folders
qzarchive --create --directory |$folders
qzarchive --extract --directory = |$folders
qzarchive --extract --directory =|$folders
qzarchive --extract --directory = s|sub
qzarchive --extract --directory=s|--directory=sub
qzarchive --extract -Cs|-Csub
qzarchive --list --exclude-from |$all
qzarchive --test --exclude-from = b|b.txt
qzarchive --create a.qz --exclude-from=b|--exclude-from=b.txt
qzarchive --create a.qz --exclude |
qzarchive --create a.qz --exclude = |
qzarchive --create --level |
qzarchive --extract |$archives
qzarchive --list -v --exclude x --exclude=y --exclude = z |$archives
qzarchive --extract -C sub --directory = sub -Csub |$archives
qzarchive --test -- |$archives
qzarchive --create |$all
qzarchive --create --level 9 |$all
qzarchive --create a.qz |$all
qzarchive --create - sub b|b.txt
qzarchive --extract a.qz |
qzarchive --extract - |
qzarchive --list a.qz sub |
qzarchive --test -- a.qz |
qzarchive --create a.qz -- -|
qzarchive --extract -- -C |
EOF

[ "$failures" -eq 0 ] && echo "completion: all cases passed"
exit $((failures != 0))
