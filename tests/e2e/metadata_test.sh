#!/usr/bin/env bash
# What --regroup in place keeps of FILE, run by root and by a user who may replace FILE but
# not give it away (setpriv to nobody): the owner kept or said on standard error, the inode
# flags a new file can take kept, and an immutable FILE refused untouched. In a folder with a
# default ACL, FILE and an existing OUT keep exactly their own rights.
# Usage: bash metadata_test.sh PATH-TO-QORVEL   (as root; skips otherwise)

set -u
BINARY=$(readlink -f "$1")
fail() { echo "metadata: $*" >&2; exit 1; }
skip() { echo "ok: skipped ($*)"; exit 0; }

[[ $(id -u) == 0 ]] || skip "not root"
command -v setpriv >/dev/null || skip "no setpriv"
id nobody >/dev/null 2>&1 && getent group nogroup >/dev/null || skip "no nobody or nogroup"
STRANGER=4242420  # a user and group no database names
! getent passwd $STRANGER >/dev/null && ! getent group $STRANGER >/dev/null ||
  skip "$STRANGER has a name here"
NOBODY=$(id -u nobody):$(getent group nogroup | cut -d: -f3)
AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
"${AS_NOBODY[@]}" test -x "$BINARY" || skip "nobody may not run $BINARY"

DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-metadata.XXXXXX")
trap 'chattr -i "$DIR"/work/* 2>/dev/null; rm -rf "$DIR"' EXIT
chmod 755 "$DIR"
export XDG_CONFIG_HOME=$DIR/config

brush() {
  printf 'Begin PolyList\r\n'
  printf '   Begin Polygon Texture=A\r\n      Origin   +00001.0,+0.0,+0.0\r\n   End Polygon\r\n'
  printf '   Begin Polygon Texture=B\r\n      Origin   +00002.0,+0.0,+0.0\r\n   End Polygon\r\n'
  printf 'End PolyList\r\n'
}

# Each case: who runs, the owner:group FILE has, the chattr flags set on it, the exit code,
# the uid:gid FILE has afterwards, and standard error.
owner_lost="qorvel: brush.t3d: now owned by nobody, not $STRANGER
qorvel: brush.t3d: now in group nogroup, not $STRANGER"
cases=(
  "root|$STRANGER:$STRANGER|+dA|0|$STRANGER:$STRANGER|"
  "nobody|$STRANGER:$STRANGER|+dA|0|$NOBODY|$owner_lost"
  "nobody|nobody:$STRANGER||0|$NOBODY|qorvel: brush.t3d: now in group nogroup, not $STRANGER"
  "root|$STRANGER:$STRANGER|+i|1|$STRANGER:$STRANGER|qorvel: brush.t3d: cannot replace it, it is unchanged (File is immutable)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r user owner flags code owner_after expected <<<"$entry"
  expected=${entry##*|}  # read stops at the first line end
  label="$user, $owner, flags '$flags'"
  rm -rf "$DIR/work" && mkdir "$DIR/work" && chown nobody:nogroup "$DIR/work"
  cd "$DIR/work" || exit 1
  brush >brush.t3d
  chown "$owner" brush.t3d && chmod 0666 brush.t3d
  if [[ -n $flags ]] && ! chattr "$flags" brush.t3d 2>/dev/null; then
    echo "ok: skipped $label (no such flags here)"
    continue
  fi
  cp brush.t3d "$DIR/before"
  if [[ $user == nobody ]]; then
    out=$("${AS_NOBODY[@]}" "$BINARY" --regroup=B brush.t3d 2>&1 </dev/null)
  else
    out=$("$BINARY" --regroup=B brush.t3d 2>&1 </dev/null)
  fi
  got=$?
  attributes=$(lsattr -d brush.t3d | cut -d' ' -f1)
  [[ -n $flags ]] && chattr -i brush.t3d
  [[ $got == "$code" ]] || fail "$label: exit code $got ($out)"
  [[ $out == "$expected" ]] || fail "$label: standard error: $out"
  now=$(stat -c %u:%g brush.t3d)
  [[ $now == "$owner_after" ]] || fail "$label: owned by $now, not $owner_after"
  for ((i = 0; i < ${#flags} - 1; i++)); do
    letter=${flags:i+1:1}
    [[ $attributes == *"$letter"* ]] || fail "$label: flag $letter lost ($attributes)"
  done
  if [[ $code == 0 ]]; then
    head -c 60 brush.t3d | grep -q 'Texture=B' || fail "$label: not regrouped"
  else
    cmp -s brush.t3d "$DIR/before" || fail "$label: the brush changed"
  fi
  [[ $(ls -A) == brush.t3d ]] || fail "$label: the folder holds: $(ls -A)"
  cd "$DIR" || exit 1
done

# A folder whose default ACL lets bin read and write: a replaced file keeps the rights it
# had (its own ACL, or none and its mode), a new OUT gets what the folder gives.
command -v setfacl >/dev/null || skip "no setfacl (package acl)"
rm -rf "$DIR/work" && mkdir "$DIR/work" && cd "$DIR/work" || exit 1
setfacl -d -m u:bin:rw,m::rw . 2>/dev/null || skip "no ACLs here"
rights() { echo $(getfacl -cp "$1" 2>/dev/null) $(stat -c %a "$1"); }
# Each case: the options, the file they replace or make, and how it is prepared.
cases=(
  "|brush.t3d|chmod 640"
  "|brush.t3d|setfacl -m u:daemon:r"
  "--output=out.t3d|out.t3d|chmod 600"
  "--output=out.t3d|out.t3d|setfacl -m u:daemon:rw"
  "--output=new.t3d|new.t3d|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option written prepare <<<"$entry"
  label="--regroup $option onto $written (${prepare:-new})"
  rm -f ./*.t3d
  brush >brush.t3d && setfacl -b brush.t3d && chmod 640 brush.t3d
  if [[ -n $prepare ]]; then
    [[ -e $written ]] || { echo old >"$written" && setfacl -b "$written"; }
    $prepare "$written"
    before=$(rights "$written")
  fi
  out=$("$BINARY" --regroup=B $option brush.t3d 2>&1 </dev/null) || fail "$label: $out"
  [[ -z $out ]] || fail "$label: standard error: $out"
  head -c 60 "$written" | grep -q 'Texture=B' || fail "$label: not regrouped"
  after=$(rights "$written")
  if [[ -n $prepare ]]; then
    [[ $after == "$before" ]] || fail "$label: rights $after, were $before"
  else
    [[ $after == *user:bin:rw* ]] || fail "$label: not the folder's rights: $after"
  fi
done
echo "ok"
