#!/bin/sh
# Two pilots on a bad line: two network namespaces of this test's own,
# linked through a wirefilter that delays every packet by 100 ms +- 20 ms
# each way, with nftables dropping 2 % of what each side sends. Traffic
# goes only between these namespaces.
#
#   lossy_link.sh test  KORVALIX DRIVE   two headless machines end alike (exit 77: not permitted here)
#   lossy_link.sh bench KORVALIX DRIVE   two windows under Xvfb play in real time; prints the figures
set -eu
mode=$1 korvalix=$2 drive=$3
delay=${LOSSY_DELAY:-100+20}
loss=2

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
for tool in ip vde_switch wirefilter nft; do command -v $tool >/dev/null || skip "no $tool"; done

id=kvx$$
a=${id}a b=${id}b m=${id}m
work=$(mktemp -d)
cleanup() {
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  # wirefilter and the hub run inside the middle namespace: ending it ends them
  ip netns pids $m 2>/dev/null | xargs -r kill 2>/dev/null || true
  for ns in $a $b $m; do ip netns del $ns 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
ip netns add $a 2>/dev/null || skip "cannot make network namespaces"
ip netns add $b
ip netns add $m
# Each pilot's machine on its own wire into the middle; documentation
# addresses, which no real network routes.
ip link add ${id}a0 netns $a type veth peer name ${id}a1 netns $m
ip link add ${id}b0 netns $b type veth peer name ${id}b1 netns $m
ip -n $a addr add 198.51.100.1/24 dev ${id}a0
ip -n $b addr add 198.51.100.2/24 dev ${id}b0
for ns in $a $b; do ip -n $ns link set lo up; done
ip -n $a link set ${id}a0 up
ip -n $b link set ${id}b0 up
# In the middle: a bridge for each wire with a tap, and the wirefilter
# between the two taps (through a vde hub on one of them).
ip -n $m tuntap add ${id}ta mode tap
ip -n $m tuntap add ${id}tb mode tap
ip -n $m link add ${id}ra type bridge
ip -n $m link add ${id}rb type bridge
ip -n $m link set ${id}a1 master ${id}ra
ip -n $m link set ${id}ta master ${id}ra
ip -n $m link set ${id}b1 master ${id}rb
ip -n $m link set ${id}tb master ${id}rb
for dev in ${id}a1 ${id}b1 ${id}ta ${id}tb ${id}ra ${id}rb lo; do ip -n $m link set $dev up; done
ip netns exec $m vde_switch --daemon --hub --tap ${id}ta --sock "$work/hub" \
  --pidfile "$work/hub.pid" </dev/null >"$work/hub.log" 2>&1
ip netns exec $m setsid -f sh -c "sleep infinity | wirefilter -v $work/hub:tap://${id}tb -d $delay" \
  </dev/null >"$work/wire.log" 2>&1
# Two in a hundred packets lost, each way.
for ns in $a $b; do
  ip netns exec $ns nft -f - <<EOF
table inet $id {
  chain out { type filter hook output priority 0; meta l4proto udp numgen random mod 100 < $loss drop; }
}
EOF
done
# The guest tries for ten seconds to reach the host, while the line comes up.
cp -r "$drive" "$work/host"; cp -r "$drive" "$work/guest"
repeat() { i=0; while [ $i -lt $2 ]; do printf '%s ' "$1"; i=$((i + 1)); done; }
{ echo 'seed=11 right*2 space space "Ann" enter'; repeat 'idle*10 space' 30; echo 'idle*30';
  repeat 'up*3 space*20 idle*20 down*3 space*20 idle*20' "${LOSSY_ROUNDS:-14}"; echo 'idle*100'; } >"$work/host.txt"
{ repeat '"Bob" enter idle*3' 400; repeat 'down idle*5 enter*5 up idle*5 enter*5' 60; echo 'idle*300'; } >"$work/guest.txt"

port=7474
if [ "$mode" = bench ]; then
  # As players run it: two windows, paced in real time.
  run() { ip netns exec "$1" env SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/$2-config" \
            xvfb-run -a -s "-screen 0 1024x768x24" "$korvalix" --drive "$work/$2" --script "$work/$2.txt" \
            --dump-state "$work/$2.json" --record "$work/$2.rec" "$3" "$4"; }
else
  run() { ip netns exec "$1" "$korvalix" --headless --drive "$work/$2" --script "$work/$2.txt" \
            --dump-state "$work/$2.json" --record "$work/$2.rec" "$3" "$4"; }
fi
run $a host --host $port 2>"$work/host.err" &
echo $! >"$work/host.pid"
sleep 0.5
status=0
run $b guest --join 198.51.100.1:$port 2>"$work/guest.err" || status=$?
wait "$(cat "$work/host.pid")" || status=$?
rm -f "$work/host.pid"
cat "$work/host.err" "$work/guest.err"
[ $status -eq 0 ] || { echo "a machine ended with status $status"; exit 1; }
cmp "$work/host.json" "$work/guest.json" || { echo "the two machines ended apart"; exit 1; }
cmp "$work/host.rec" "$work/guest.rec" || { echo "the two recordings differ"; exit 1; }
grep -q '"playerCount": 2' "$work/host.json" || { echo "no two-pilot game was played"; exit 1; }
echo "both machines ended alike: $(grep -o '"frames": [0-9]*' "$work/host.json")"
