#!/bin/sh
# Writes a program's manual page, gzipped for the package, from its --help.
#   make-manpage.sh PROGRAM VERSION "ONE-LINE DESCRIPTION" OUT.1.gz
# The version is given, not asked for: the page never depends on how a
# program answers --version. The help may come on stderr. The window program
# answers without a display on the offscreen platform. A program that answers
# --man-sections (qm7305-cli) gives the page's further sections: one entry per
# command, FILES, ENVIRONMENT, EXIT STATUS, SEE ALSO.
set -eu
program=$1 version=$2 summary=$3 out=$4
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
include=
if QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$program" --man-sections >"$runtime/sections" 2>/dev/null; then
  include=--include=$runtime/sections
fi
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime \
  help2man --no-info --no-discard-stderr --section=1 --version-string="$version" \
  --name="$summary" $include --output="$runtime/page.1" "$program"
gzip -9n <"$runtime/page.1" >"$out.tmp"
mv "$out.tmp" "$out"
