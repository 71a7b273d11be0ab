#!/usr/bin/env bash
# The plain file commands through the real router and the test driver.
set -u
INVOKE="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
expect() {  # expect NAME JSON WANT
  local got
  got="$("$INVOKE" "$1" "$2")"
  if [ "$got" != "$3" ]; then
    echo "FAIL $1 $2"; echo "  want: $3"; echo "  got:  $got"; fails=$((fails + 1))
  fi
}

: > "$work/report.html"
: > "$work/report_2.html"
expect unique_path "{\"path\":\"$work/report.html\"}" "OK \"$work/report_3.html\""
expect app_version '{}' 'OK "1.0.5"'
expect read_text_file "{\"path\":\"$work/none.txt\"}" "ERR $work/none.txt: そのようなファイルやディレクトリはありません (os error 2)"
printf '\x93\xfa' > "$work/sjis.txt"
expect read_text_file "{\"path\":\"$work/sjis.txt\"}" "ERR $work/sjis.txt: stream did not contain valid UTF-8"
expect write_text_file "{\"path\":\"$work/sub/a.txt\",\"contents\":\"x\"}" 'OK null'
expect read_text_file "{\"path\":\"$work/sub/a.txt\"}" 'OK "x"'

export APPDATA="$work/appdata"
state="$APPDATA/Quarnelbury/Zentrivox/ZentrivoxState.json"
mkdir -p "$(dirname "$state")"
printf '%s' '{"ui":{"mode":"edit","docZoom":2},"window":{"x":1}}' > "$state"
expect save_app_json '{"name":"state","data":{"ui":{"mode":"view"}}}' 'OK null'
expect load_app_json '{"name":"state"}' 'OK {"ui":{"mode":"view"},"window":{"x":1}}'
if command -v python3 >/dev/null; then
  python3 - "$state" <<'PY' || fails=$((fails + 1))
import json, sys
want = json.dumps({"ui": {"mode": "view"}, "window": {"x": 1}}, indent=2, sort_keys=True, ensure_ascii=False)
got = open(sys.argv[1], "rb").read().decode("utf-8")
if got != want:
    print("FAIL state file bytes:", repr(got), "want", repr(want))
    sys.exit(1)
PY
fi
exit $((fails > 0))
