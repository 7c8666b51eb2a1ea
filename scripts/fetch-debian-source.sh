#!/usr/bin/env bash
# Fetches a Debian source package from the archive's pool and unpacks it,
# after checking its .dsc's signature against the Debian developers' keyring
# (debian-keyring) and its files against the signed checksums.
# Usage: scripts/fetch-debian-source.sh SOURCE VERSION DEST
#   DEST gets the unpacked tree; nothing is replaced when it already exists.
set -euo pipefail
source=$1 version=$2 dest=$3
[[ -d $dest ]] && exit 0

mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
prefix=${source:0:1}
[[ $source == lib* ]] && prefix=${source:0:4}
upstream_version=${version#*:}
dsc=${source}_${upstream_version}.dsc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
curl -sSfO "$mirror/pool/main/$prefix/$source/$dsc"
gpgv --keyring /usr/share/keyrings/debian-keyring.gpg "$dsc" 2>&1 | grep -q "Good signature" || {
    echo "The signature of $dsc does not check out against debian-keyring" >&2
    exit 1
}
# The files the signed .dsc lists, and their SHA-256 sums.
sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk 'NF == 3 {print $1 "  " $3}' >sums
[[ -s sums ]] || { echo "$dsc lists no SHA-256 sums" >&2; exit 1; }
while read -r _ file; do curl -sSfO "$mirror/pool/main/$prefix/$source/$file"; done <sums
sha256sum --quiet -c sums
dpkg-source --require-valid-signature --require-strong-checksums -x "$dsc" tree >unpack.log 2>&1 || {
    cat unpack.log >&2
    exit 1
}
mkdir -p "$(dirname "$dest")"
mv tree "$dest"
