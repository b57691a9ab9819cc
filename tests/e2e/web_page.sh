#!/usr/bin/env bash
# The web page against the native build in BUILD (the argument): builds the
# page (scripts/web.sh), flies it in headless Chromium against the headless
# build's frames (web_page.py), checks the web build's SSE2 conversions
# and AVX2 forms against x86's results, and its soak flight, run by node, against the
# native frame hash.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

# The build's own lines (ninja writes a compiler's errors there too) are
# shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$root/scripts/web.sh" >"$log" 2>&1; then
  cat "$log" >&2
  echo "web_page.sh: scripts/web.sh failed" >&2
  exit 1
fi
python3 "$root/tests/e2e/web_page.py" "$build" "$root/build-web/page"
node "$root/build-web/sse_convert_check.js"
node "$root/build-web/wide_forms_check.js"

soak_hash() { sed -n 's/.*frame hash \([0-9a-f]*\).*/\1/p'; }
native=$(cd "$build" && tests/soak 1500 5 | soak_hash)
web=$(cd "$build" && node "$root/build-web/soak.js" 1500 5 | soak_hash)
if [ -z "$native" ] || [ "$web" != "$native" ]; then
  echo "web_page.sh: the web build's soak frame hash '$web' is not the native '$native'" >&2
  exit 1
fi
echo "web_page.sh: soak frame hash $web in the web build and the native one"
