#!/bin/sh
# cmake --install into a fresh prefix puts the binary, the manual page, the
# README and the licence in their places, and the installed binary runs:
# told it is on DOS 1, it must refuse with its message and exit code 1,
# which needs no terminal.
#   install.sh <build dir>
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"; exit 1; }

bin=$tmp/prefix/bin/quelm
[ -x "$bin" ] || { echo "no executable at bin/quelm"; exit 1; }
if [ -f "$tmp/prefix/share/man/man1/quelm.1.gz" ]; then
    gzip -dc "$tmp/prefix/share/man/man1/quelm.1.gz" | cmp -s - "$QUELM_SOURCE_DIR/quelm.1" || {
        echo "installed quelm.1.gz is not the page of the source tree"; exit 1; }
elif [ -f "$tmp/prefix/share/man/man1/quelm.1" ]; then
    cmp -s "$tmp/prefix/share/man/man1/quelm.1" "$QUELM_SOURCE_DIR/quelm.1" || {
        echo "installed quelm.1 is not the page of the source tree"; exit 1; }
else
    echo "no manual page under share/man/man1"; exit 1
fi

# Installed without its symbols; the build tree keeps them.
if command -v readelf >/dev/null 2>&1; then
    readelf -S "$bin" | grep -q '\.symtab' && { echo "installed bin/quelm is not stripped"; exit 1; }
    readelf -S "$build/quelm" | grep -q '\.symtab' || { echo "the built quelm has no symbols"; exit 1; }
fi

doc=$tmp/prefix/share/doc/quelm
for file in README.md LICENSE; do
    cmp -s "$doc/$file" "$QUELM_SOURCE_DIR/$file" || {
        echo "share/doc/quelm/$file is missing or not the one of the source tree"; exit 1; }
done

# Run it in an empty directory with no input, so that nothing it might do
# could touch the build tree.
mkdir "$tmp/run"
status=0
(cd "$tmp/run" && QUELM_DOS_VERSION=1 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
if [ "$status" -ne 1 ]; then
    echo "installed quelm exited with $status, expected 1"
    cat "$tmp/out" "$tmp/err"
    exit 1
fi
# On DOS 1 the text goes out character by character, LF as CR LF.
printf 'Requires DOS 2.0 or greater\r\n' >"$tmp/want"
cmp -s "$tmp/out" "$tmp/want" || {
    echo "unexpected output:"; od -c "$tmp/out"; exit 1; }
[ ! -s "$tmp/err" ] || { echo "unexpected standard error:"; cat "$tmp/err"; exit 1; }
[ -z "$(ls -A "$tmp/run")" ] || { echo "the refused run left files behind:"; ls -A "$tmp/run"; exit 1; }
echo "installed quelm runs"
