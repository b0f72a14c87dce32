#!/usr/bin/env bash
# Black-box checks of ftpcli against a real vsftpd (started by ftpfixture; needs root).
#   FtpcliTest.sh FTPCLI [FTPFIXTURE]
# FTPCLI may be a wrapper that runs the Windows build under Wine; FTPFIXTURE defaults to
# $ORVID_FTPFIXTURE.
# Exits 77 (skipped) when the server cannot run here.
set -euo pipefail

cli=$1
fixture=${2:-${ORVID_FTPFIXTURE:-}}

if [[ -z ${ORVID_FTP_VSFTPD:-} ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "skipped: needs root to start vsftpd"; exit 77; }
    [[ -x $fixture ]] || { echo "skipped: no ftpfixture to start vsftpd"; exit 77; }
    exec env -u ORVID_FTPD_ROOT "$fixture" -- "$0" "$@"
fi
IFS=$'\t' read -r port user password _ root _ <<<"$ORVID_FTP_VSFTPD"
[[ $port =~ ^[0-9]+$ ]] || { echo "skipped: vsftpd: $ORVID_FTP_VSFTPD"; exit 77; }

work=$(mktemp -d /tmp/ftpcli-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect STATUS COMMAND...: runs COMMAND, keeping stderr in $work/err.
expect() {
    local wanted=$1 status=0
    shift
    "$@" >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq $wanted ]] || fail "exit $status, wanted $wanted: $* ($(cat "$work/err"))"
}

# Every character of the password percent-encoded: the logon only works when decoded.
encoded=$(printf '%s' "$password" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g')
url="ftp://$user:$encoded@127.0.0.1:$port"

echo "== parse"
printf 'drwxr-xr-x   2 user group 4096 Jan  5 14:03 www\r\n-rw-r--r-- 1 u g 12 Mar  1  2020 n\xe4me x\ntotal 8\n+i8388621.48594,m825718503,r,s280,\tdjb.html' \
    | "$cli" parse --year 2024 >"$work/rows"
printf '1\twww\t1\t0\t1\t4096\t%s\tdrwxr-xr-x\tuser\tgroup\t2\t0\t\n' "$(date -d '2024-01-05 14:03' +%s)" >"$work/wanted"
printf '1\tn\xe4me x\t0\t1\t1\t12\t%s\t-rw-r--r--\tu\tg\t1\t0\t\n' "$(date -d '2020-03-01 00:00' +%s)" >>"$work/wanted"
printf '0\t\t0\t0\t0\t0\t0\t\t\t\t\t0\t\n' >>"$work/wanted"
printf '1\tdjb.html\t0\t1\t1\t280\t825718503\t\t\t\t\t1\t8388621.48594\n' >>"$work/wanted"
cmp -s "$work/rows" "$work/wanted" || fail "parse rows: $(diff "$work/rows" "$work/wanted")"

echo "== transfers, passive and active"
# CR LF and NUL bytes show a transfer that is not binary; 600000 bytes span several blocks.
{ printf 'a\r\nb\nc\r\0'; head -c 600000 /dev/urandom; } >"$work/big"
: >"$work/empty"
for mode in --passive --active; do
    expect 0 "$cli" $mode put "$work/big" "$url/big%20one"
    cmp -s "$work/big" "$root/big one" || fail "$mode upload differs"
    expect 0 "$cli" $mode get "$url/big%20one" "$work/back"
    cmp -s "$work/big" "$work/back" || fail "$mode download differs"
done
expect 0 "$cli" put "$work/empty" "$work/big" "$url/"
[[ -f $root/empty && ! -s $root/empty ]] || fail "empty file not uploaded into the directory"
cmp -s "$work/big" "$root/big" || fail "second of several uploads differs"
mkdir "$work/many"
printf '%s\n' "$url/big" >"$work/urls"
expect 0 "$cli" get "$url/empty" --urls "$work/urls" "$work/many"
[[ -f $work/many/empty && ! -s $work/many/empty ]] || fail "empty file not downloaded"
cmp -s "$work/big" "$work/many/big" || fail "download listed in --urls differs"

echo "== EPSV or PASV, and IPv6"
# The replies (-v) tell which command opened the data connection: 229 answers EPSV, 227 PASV.
expect 0 "$cli" -v get "$url/empty" "$work/epsv"
grep -q "^ftpcli: 229 " "$work/err" || fail "--epsv is not the default: $(cat "$work/err")"
expect 0 "$cli" -v --no-epsv get "$url/empty" "$work/pasv"
grep -q "^ftpcli: 227 " "$work/err" && ! grep -q "^ftpcli: 229 " "$work/err" || fail "--no-epsv: $(cat "$work/err")"
if [[ ${ORVID_FTP_VSFTPD_IPV6:-} =~ ^[0-9]+$'\t' ]]; then
    IFS=$'\t' read -r port6 _ _ _ root6 _ <<<"$ORVID_FTP_VSFTPD_IPV6"
    url6="ftp://$user:$encoded@[::1]:$port6"
    for mode in --passive --active; do
        expect 0 "$cli" $mode put "$work/big" "$url6/big6"
        cmp -s "$work/big" "$root6/big6" || fail "$mode upload over IPv6 differs"
        expect 0 "$cli" $mode get "$url6/big6" "$work/back6"
        cmp -s "$work/big" "$work/back6" || fail "$mode download over IPv6 differs"
        rm -f "$work/back6" "$root6/big6"
    done
else
    fail "no vsftpd on ::1: ${ORVID_FTP_VSFTPD_IPV6:-not started}"
fi

echo "== failures"
echo "old contents" >"$work/stale"
expect 1 "$cli" get "$url/missing" "$work/stale"
grep -q 550 "$work/err" || fail "missing file: no server message: $(cat "$work/err")"
[[ ! -e $work/stale ]] || fail "failed download left a file behind"
expect 1 "$cli" get "ftp://$user:wrong@127.0.0.1:$port/big" "$work/x"
grep -q 530 "$work/err" || fail "bad password: no server message: $(cat "$work/err")"
expect 1 "$cli" get "$url/big" "$url/empty" "$work/big"
expect 1 "$cli" put "$work/does-not-exist" "$url/x"
grep -q "does-not-exist" "$work/err" || fail "missing local file not named: $(cat "$work/err")"
expect 2 "$cli" get "http://127.0.0.1/x" "$work/x"
expect 2 "$cli" mv "$url/big"
expect 2 "$cli" frobnicate

echo "== directory commands"
expect 0 "$cli" mkdir "$url/d%C3%A9"
[[ -d $root/dé ]] || fail "mkdir did not create dé"
expect 0 "$cli" mv "$url/big" "/dé/moved"
[[ -f $root/dé/moved && ! -e $root/big ]] || fail "mv did not move the file"
expect 0 "$cli" chmod 600 "$url/d%C3%A9/moved"
[[ $(stat -c %a "$root/dé/moved") == 600 ]] || fail "chmod did not apply"
expect 0 "$cli" ls "$url/d%C3%A9"
[[ $(cut -f1-6,8 "$work/out") == $'1\tmoved\t0\t1\t1\t600008\t-rw-------' ]] || fail "ls row: $(cat "$work/out")"
expect 1 "$cli" rmdir "$url/d%C3%A9"
expect 0 "$cli" rm "$url/d%C3%A9/moved"
expect 0 "$cli" rmdir "$url/d%C3%A9"
[[ ! -e $root/dé ]] || fail "rmdir left the directory"

echo "== FTP over TLS"
# The Windows build speaks plain FTP until its own TLS client joins the engine.
if [[ $cli != *-wine && ${ORVID_FTP_VSFTPD_TLS:-} =~ ^[0-9]+$'\t' ]]; then
    IFS=$'\t' read -r tlsPort tlsUser tlsPassword _ tlsRoot _ <<<"$ORVID_FTP_VSFTPD_TLS"
    tlsUrl="ftp://$tlsUser:$(printf '%s' "$tlsPassword" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g')@127.0.0.1:$tlsPort"
    fingerprint=$(openssl x509 -in "$tlsRoot/../etc/certificate.pem" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' |
        tr 'A-F' 'a-f')
    # The fixture's certificate is self-signed: refused, with its fingerprint named.
    expect 1 "$cli" --tls require ls "$tlsUrl/"
    grep -q "$fingerprint" "$work/err" || fail "untrusted certificate: fingerprint not named: $(cat "$work/err")"
    # This server refuses a logon in clear text, and a server without TLS fails "try".
    expect 1 "$cli" --tls never ls "$tlsUrl/"
    expect 1 "$cli" --tls try ls "$url/"
    grep -q "does not support FTP over TLS" "$work/err" || fail "try without TLS: $(cat "$work/err")"
    expect 2 "$cli" --tls sometimes ls "$tlsUrl/"
    for mode in --passive --active; do
        expect 0 "$cli" $mode --tls require --trust "$fingerprint" put "$work/big" "$tlsUrl/big"
        cmp -s "$work/big" "$tlsRoot/big" || fail "$mode upload through TLS differs"
        expect 0 "$cli" $mode --tls try --trust "$fingerprint" get "$tlsUrl/big" "$work/tls-back"
        cmp -s "$work/big" "$work/tls-back" || fail "$mode download through TLS differs"
        rm -f "$work/tls-back" "$tlsRoot/big"
    done
else
    echo "skipped: no vsftpd with TLS, or a build without TLS"
fi

echo "== hostile servers"
# Each attack must end with a message and a failure status, within the timeout and the
# program's start-up (Wine's too, on a loaded machine): far sooner than the 30 s that the
# server keeps it up, which a client that never gave up would wait out.
for attack in trickle long-line continuation endless-listing; do
    : >"$work/port"
    # Debian's Python, not a version manager's shim, which starts many times slower.
    /usr/bin/python3 "$(dirname "$0")/hostile-ftpd" "$attack" >"$work/port" &
    hostile=$!
    # A minute: a loaded machine may be slow to start Python, but only a hang takes that long.
    for _ in {1..1200}; do
        [[ -s $work/port ]] && break
        sleep 0.05
    done
    if ! read -r hostilePort <"$work/port"; then
        fail "$attack: the hostile server did not tell its port within 60 s"
        kill "$hostile" 2>/dev/null || true
        wait "$hostile" 2>/dev/null || true
        continue
    fi
    started=$SECONDS
    expect 1 timeout 25 "$cli" --timeout 2 ls "ftp://a:b@127.0.0.1:$hostilePort/"
    ((SECONDS - started <= 15)) || fail "$attack: took $((SECONDS - started)) s"
    [[ -s $work/err ]] || fail "$attack: no message"
    kill "$hostile" 2>/dev/null || true
    wait "$hostile" 2>/dev/null || true
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
