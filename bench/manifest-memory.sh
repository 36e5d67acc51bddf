#!/usr/bin/env bash
# Peak resident memory that the status check of a release of 100,000 small files, all in place,
# adds to the idle launcher, per entry: the manifest (laid out as kestrune-publish writes it) comes
# from an HTTPS server on 127.0.0.1, the check runs in bench_manifest_memory, once for the release
# unsigned and once signed with a studio key (each in a fresh process). Closing line:
# "manifest-memory: N KiB per entry above idle (goal <= 1)", N the larger of the two.
set -euo pipefail
# shellcheck source=bench/lib/https_folder.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/https_folder.sh"
build="$1"
program="$build/bin/bench_manifest_memory"
[ -x "$program" ] || { echo "manifest-memory: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
entries="${KESTRUNE_MANIFEST_ENTRIES:-100000}"

work="$(mktemp -d "$build/manifest-memory-bench.XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site" "$work/install/game"

serve_https_folder manifest-memory "$work/site" "$work"

# The game's files (1 to 200 bytes each, 1,000 to a folder) and two releases of them for each of
# the unsigned and the signed site: "warm" lists the first file alone, "release" all of them.
python3 - "$work/install/game" "$work/site" "$site_url" "$entries" <<'PY'
import hashlib, json, os, sys
game, site, base, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
files = []
for index in range(count):
    path = f"content/d{index // 1000:03d}/file{index:06d}.dat"
    data = (f"{index:06d}" * 34)[: 1 + index % 200].encode()
    os.makedirs(os.path.join(game, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(game, path), "wb") as out:
        out.write(data)
    files.append({"path": path, "url": f"{base}/files/{path}", "sha256": hashlib.sha256(data).hexdigest(),
                  "size": len(data)})
for kind in ("unsigned", "signed"):
    for name, listed in (("warm", files[:1]), ("release", files)):
        folder = os.path.join(site, kind, name, "launcher")
        os.makedirs(folder, exist_ok=True)
        manifest = {"version": "1.0", "launch": files[0]["path"], "files": listed}
        with open(os.path.join(folder, "version.json"), "w", encoding="utf-8") as out:
            out.write(json.dumps(manifest, indent=2, ensure_ascii=False))
PY
minisign -G -W -p "$work/studio.pub" -s "$work/studio.key" >/dev/null
for name in warm release; do
  minisign -S -s "$work/studio.key" -m "$work/site/signed/$name/launcher/version.json" >/dev/null
done
key="$(sed -n 2p "$work/studio.pub")"
echo "manifest of $entries entries: $(du -k "$work/site/unsigned/release/launcher/version.json" | cut -f1) KiB" >&2

worst=0
for kind in unsigned signed; do
  args=("$site_url/$kind/warm" "$site_url/$kind/release" "$work/cert.pem" "$work/install")
  [ "$kind" = signed ] && args+=("$key")
  read -r per_entry seconds < <("$program" "${args[@]}")
  echo "$kind: $per_entry KiB per entry above idle, check $seconds s" >&2
  worst="$(python3 -c "print(max($worst, $per_entry))")"
done
echo "manifest-memory: $(printf '%.2f' "$worst") KiB per entry above idle (goal <= 1)"
