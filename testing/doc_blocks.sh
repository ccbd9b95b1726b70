#!/usr/bin/env bash
# Runs the command blocks of the documentation, so a page whose commands
# have gone stale fails the tests.
#
#   doc_blocks.sh SOURCE_ROOT BIN_PATH GAMEDATA [PAGE...]
#
# A block is run when it opens with the line "```sh runnable" and ends at
# the next "```" line. The pages are README.md and docs/*.md of SOURCE_ROOT
# unless PAGE names others. Each page gets a fresh temporary folder, the
# working directory of all its blocks, run in order; each block runs under
# `bash -eu` (no pipefail, as in the shell a reader pastes it into) with
# BIN_PATH (the folders of bkdata, bkrace and brakkan) at the head of
# PATH, BK_HOME at GAMEDATA, HOME and XDG_DATA_HOME at empty folders of
# their own and BK_SRC at SOURCE_ROOT.
# The first block that fails ends its page with its page and line named;
# the exit code is 1 if any block failed or no page holds a block.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: doc_blocks.sh SOURCE_ROOT BIN_PATH GAMEDATA [PAGE...]" >&2
  exit 2
fi
# Every path made absolute: the blocks run in folders of their own.
src=$(cd "$1" && pwd) || exit 2
gamedata=$(cd "$3" && pwd) || exit 2
bin_path=
IFS=: read -r -a bin_dirs <<<"$2"
for d in "${bin_dirs[@]}"; do
  d=$(cd "$d" && pwd) || exit 2
  bin_path=${bin_path:+$bin_path:}$d
done
shift 3
pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  pages=("$src/README.md")
  for p in "$src"/docs/*.md; do
    [ -e "$p" ] && pages+=("$p")
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
blocks_run=0
page_index=0
for page in "${pages[@]}"; do
  page_index=$((page_index + 1))
  name=${page#"$src"/}
  # Split the page into its runnable blocks: block_N.sh, with the line
  # where each opens in starts.
  dir=$scratch/page$page_index
  mkdir -p "$dir/work" "$dir/home" "$dir/xdg"
  starts=()
  inside=0
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [ $inside = 0 ]; then
      if [ "$line" = '```sh runnable' ]; then
        inside=1
        starts+=("$number")
        : >"$dir/block_${#starts[@]}.sh"
      fi
    elif [[ $line == '```'* ]]; then
      inside=0
    else
      printf '%s\n' "$line" >>"$dir/block_${#starts[@]}.sh"
    fi
  done <"$page" || { echo "$name: cannot be read"; failed=1; continue; }
  if [ $inside = 1 ]; then
    echo "$name:${starts[-1]}: the runnable block is never closed"
    failed=1
    continue
  fi

  for ((i = 1; i <= ${#starts[@]}; i++)); do
    at=${starts[i - 1]}
    echo "== $name:$at"
    sed 's/^/   $ /' "$dir/block_$i.sh"
    (cd "$dir/work" &&
      env PATH="$bin_path:$PATH" BK_HOME="$gamedata" BK_SRC="$src" \
        HOME="$dir/home" XDG_DATA_HOME="$dir/xdg" \
        bash -eu "$dir/block_$i.sh")
    rc=$?
    blocks_run=$((blocks_run + 1))
    if [ $rc != 0 ]; then
      echo "$name:$at: the block failed with exit code $rc"
      failed=1
      break
    fi
  done
done

if [ $blocks_run = 0 ] && [ $failed = 0 ]; then
  echo "no runnable blocks in ${pages[*]}"
  exit 1
fi
[ $failed = 0 ] && echo "$blocks_run runnable blocks passed"
exit $failed
