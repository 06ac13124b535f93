# Shared by the benchmark scripts that run a job on a generated tree (bench/window-bench.sh,
# bench/stop-bench.sh): source it.

# Removes from a tree the mp3 files that would raise a question (nothing left of the name, or a
# name taken by another file or by another file's new name), so that the job runs without one.
no_questions() {
  python3 - "$1" <<'PY'
import os, re, sys
for d, dirs, files in os.walk(sys.argv[1]):
    taken = set(files)
    for f in sorted(files):
        stem, ext = os.path.splitext(f)
        if ext.lower() != ".mp3" or not stem[:1].isdigit() or not stem[:1].isascii():
            continue
        new = re.sub(r"^[0-9]+", "", stem).strip(" ")
        if not new or new + ext in taken or new[:1].isdigit():
            os.remove(os.path.join(d, f))
            taken.discard(f)
            continue
        taken.add(new + ext)
PY
}
listing() { (cd "$1" && LC_ALL=C find . -mindepth 1 -printf '%P\t%y\n') | LC_ALL=C sort; }
