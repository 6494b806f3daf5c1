#!/bin/sh
# The manual page must render without a single groff warning, and its title
# line must carry the version that the build gives the program.
#   manpage.sh <source dir> <project version>
set -eu
src=$1
version=$2
page=$src/quelm.1

command -v groff >/dev/null 2>&1 || { echo "groff not installed"; exit 77; }

warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    echo "groff warnings in quelm.1:"
    echo "$warnings"
    exit 1
fi

th=$(grep '^\.TH ' "$page")
case $th in
*"\"QUELM $version\""*) ;;
*) echo "title line '$th' does not name QUELM $version"; exit 1 ;;
esac

# Rendered for a terminal, the page must still hold every section a reader
# looks for.
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT FILES \
    "EXIT STATUS" EXAMPLES; do
    printf '%s\n' "$text" | grep -qx "$section" || {
        echo "section $section missing"; exit 1; }
done
echo "quelm.1 renders cleanly"
