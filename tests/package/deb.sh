#!/bin/sh
# cpack -G DEB builds a Debian package of the build tree; its contents and
# control fields are checked with dpkg-deb, and the whole package with
# lintian, which must find no error and no warning.  Without lintian the
# other checks still run and the test is reported skipped.
#   deb.sh <build dir> <project version> <maintainer>
set -eu
build=$1
version=$2
maintainer=$3

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool not installed"; exit 77; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake") \
    >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/quelm_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "cpack made no quelm_*.deb"; cat "$tmp/cpack.log"; exit 1; }

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$tmp/contents"
fail=0
grep -qx './usr/bin/quelm' "$tmp/contents" || { echo "package lacks /usr/bin/quelm"; fail=1; }
grep -Eqx './usr/share/man/man1/quelm\.1(\.gz)?' "$tmp/contents" || {
    echo "package lacks the manual page"; fail=1; }
# Nothing from the build or test tree may ride along.
cat >"$tmp/allowed" <<'LIST'
./
./usr/
./usr/bin/
./usr/bin/quelm
./usr/share/
./usr/share/doc/
./usr/share/doc/quelm/
./usr/share/doc/quelm/README.md
./usr/share/doc/quelm/changelog.gz
./usr/share/doc/quelm/copyright
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/quelm.1
./usr/share/man/man1/quelm.1.gz
LIST
if grep -vxF -f "$tmp/allowed" "$tmp/contents" >"$tmp/extra"; then
    echo "unexpected files in the package:"; cat "$tmp/extra"; fail=1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quelm ] || { echo "Package is '$(field Package)'"; fail=1; }
[ "$(field Version)" = "$version" ] || { echo "Version is '$(field Version)', expected $version"; fail=1; }
case $(field Depends) in
*libc6*) ;;
*) echo "Depends '$(field Depends)' was not computed from the binary"; fail=1 ;;
esac
case $(field Description) in
*"single-key file maintenance"*) ;;
*) echo "Description '$(field Description)' is not QUELM's"; fail=1 ;;
esac
# The long description follows the summary; it must not repeat it.
summary=$(field Description | sed -n 1p)
first=$(field Description | sed -n 2p | sed 's/^ *//')
[ -n "$first" ] && [ "$first" != "$summary" ] || {
    echo "long description missing or repeating the summary"; fail=1; }
[ "$(field Section)" = utils ] || { echo "Section is '$(field Section)'"; fail=1; }
[ "$(field Maintainer)" = "$maintainer" ] || {
    echo "Maintainer is '$(field Maintainer)', expected '$maintainer'"; fail=1; }

# The packaged binary is the program: it answers as the built one does.
mkdir "$tmp/root" "$tmp/run"
dpkg-deb -x "$deb" "$tmp/root"
status=0
(cd "$tmp/run" && QUELM_DOS_VERSION=1 "$tmp/root/usr/bin/quelm" </dev/null >"$tmp/say") || status=$?
[ "$status" -eq 1 ] && grep -q 'Requires DOS 2.0 or greater' "$tmp/say" || {
    echo "packaged quelm answered $status:"; cat "$tmp/say"; fail=1; }

# The packaged program carries no symbol table.
if command -v readelf >/dev/null 2>&1 &&
    readelf -S "$tmp/root/usr/bin/quelm" | grep -q '\.symtab'; then
    echo "packaged quelm is not stripped"; fail=1
fi

# The licence is the copyright file, word for word after its heading.
doc=$tmp/root/usr/share/doc/quelm
for line in 'Copyright (c) 2026 The QUELM developers' 'MIT License' \
    'Permission is hereby granted, free of charge, to any person obtaining a copy'; do
    grep -qxF "$line" "$doc/copyright" || { echo "copyright lacks '$line'"; fail=1; }
done
# The changelog's first entry is this version's, signed by the maintainer.
if command -v gzip >/dev/null 2>&1; then
    gzip -dc "$doc/changelog.gz" >"$tmp/changelog"
    head -n 1 "$tmp/changelog" | grep -q "^quelm ($version) " || {
        echo "changelog does not open with version $version:"; head -n 1 "$tmp/changelog"; fail=1; }
    grep -qF " -- $maintainer  " "$tmp/changelog" || {
        echo "changelog is not signed by '$maintainer'"; fail=1; }
fi

[ "$fail" -eq 0 ] || { echo "contents:"; cat "$tmp/contents"; exit 1; }

if ! command -v lintian >/dev/null 2>&1; then
    echo "package $(basename "$deb") is sound; lintian not installed, so not linted"
    exit 77
fi
# lintian warns that it runs as root; that line is about this machine.
lintian --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 || {
    echo "lintian:"; cat "$tmp/lintian"; exit 1; }
if grep -E '^[EW]: ' "$tmp/lintian"; then exit 1; fi
echo "package $(basename "$deb") is sound and lintian-clean"
