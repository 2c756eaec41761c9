#!/bin/sh
# End-to-end figures of import and export through kelva-bench (build it in
# Release first): export and re-import of a database of ITEMS items with
# ATTACHMENTS attachments of SIZE bytes, and the import of a generated
# LastPass CSV and 1pif of ITEMS records. Each line is kelva-bench's JSON:
# time (ms), peak memory (peak_rss_kb) and the longest store-lock hold.
#
# usage: bench/exchange_bench.sh BUILD_DIR [ITEMS] [ATTACHMENTS] [SIZE]
set -eu
build=$1
items=${2:-10000}
attachments=${3:-200}
size=${4:-1048576}
kb="$build/bench/kelva-bench"
[ -x "$kb" ] || kb="$build/kelva-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pw=bench-password

echo "# create $items items, attach $attachments x $size bytes"
"$kb" create --folder "$work/db" --password $pw --items "$items"
"$kb" albums --folder "$work/db" --password $pw --count "$attachments" --size "$size" --per-album 10
echo "# export archive"
"$kb" export --folder "$work/db" --password $pw --out "$work/db.klvexp"
ls -l "$work/db.klvexp" | awk '{print "# archive bytes:", $5}'
echo "# export folder package"
mkdir -p "$work/packages"
"$kb" export --folder "$work/db" --password $pw --out-folder "$work/packages"
echo "# import archive into an empty database"
"$kb" create --folder "$work/empty" --password $pw --items 0 >/dev/null
"$kb" import --folder "$work/empty" --password $pw --format kelva "$work/db.klvexp"
echo "# import the same archive again"
"$kb" import --folder "$work/empty" --password $pw --format kelva "$work/db.klvexp"

python3 "$(dirname "$0")/make_import_files.py" "$work/files" "$items"
echo "# LastPass CSV, $items rows"
"$kb" create --folder "$work/lp" --password $pw --items 0 >/dev/null
"$kb" import --folder "$work/lp" --password $pw --format lastpass "$work/files/lastpass.csv"
echo "# 1pif, $items records"
"$kb" create --folder "$work/op" --password $pw --items 0 >/dev/null
"$kb" import --folder "$work/op" --password $pw --format 1password "$work/files/export.1pif"
