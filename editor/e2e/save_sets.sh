# Sourced by the editor's save scripts: the track's saved files as two
# whole sets, "new" (as the save left them) and "old" (each a byte longer,
# which every reader ignores), and which of them the track folder holds.
# $track names the folder.

# Copies the files named (those present in $track) into new/ and old/.
make_old_and_new_sets() {
  local f
  mkdir new old
  for f in "$@"; do
    [ -e "$track/$f" ] || continue
    cp "$track/$f" new/
    { cat "$track/$f"; printf '\n'; } >"old/$f"
  done
}

# The set in the track folder: "new", "old" or "mixed".
which_set() {
  local f n=0 o=0 total=0
  for f in new/*; do
    f=${f#new/}
    total=$((total + 1))
    cmp -s "new/$f" "$track/$f" && n=$((n + 1))
    cmp -s "old/$f" "$track/$f" && o=$((o + 1))
  done
  if [ "$n" = "$total" ]; then echo new; elif [ "$o" = "$total" ]; then echo old; else echo mixed; fi
}
