#!/usr/bin/env bash
# The SG_IO layer through a real Linux kernel: two virtual machines under
# QEMU's software emulation, one with CD-ROM units on virtio-scsi (and a disk
# the layer must leave alone), one with ATAPI units on AHCI. Each has a unit
# with a medium, one with none and one whose reads QEMU holds back past the
# layer's time-out. velmoria-sg-probe checks the layer against their
# /dev/sg* nodes, then the engine's bus scan and velmoria-burn's message run
# on the same units. The guests' kernel is Debian's, taken from its package
# and kept under build/qemu-sg; the initramfs is made from the built programs
# each run.
#
#   scripts/qemu-sg-test.sh [BIN_FOLDER] [--no-timeout]
#
# BIN_FOLDER defaults to build/release/bin; --no-timeout leaves the time-out
# check out. Skipped, exit 0, only where QEMU cannot start a machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/release/bin
probe_extra=""
for arg in "$@"; do
  case $arg in
    --no-timeout) probe_extra="--no-timeout" ;;
    -*) echo "usage: $0 [BIN_FOLDER] [--no-timeout]" >&2; exit 2 ;;
    *) bin=$arg ;;
  esac
done
bin=$(realpath "$bin")
for f in velmoria-sg-probe velmoria-burn libzelk.so libzelk_aspi_sg.so MSG; do
  [ -e "$bin/$f" ] || { echo "qemu-sg-test: $bin/$f is missing: build the tree first" >&2; exit 1; }
done

started=$(date +%s)
cache=$PWD/build/qemu-sg
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A machine that cannot run QEMU at all is the one case for a skip.
if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "qemu-sg-test: skipped: qemu-system-x86_64 is not installed"
  exit 0
fi
if ! echo quit | timeout 60 qemu-system-x86_64 -machine q35 -accel tcg -nodefaults -display none \
  -S -monitor stdio >"$work/qemu-check.log" 2>&1; then
  echo "qemu-sg-test: skipped: qemu-system-x86_64 cannot start a machine here: $(tail -1 "$work/qemu-check.log")"
  exit 0
fi

# The kernel of the package that linux-image-amd64 stands for, unpacked
# once, with only the modules the guests load.
modules=(sg sr_mod virtio_pci virtio_scsi ahci)
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}'
}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
package=$(kernel_package)
kernel_dir=$cache/${package:-none}
unpacked() {  # the kernel and every module's loading order are there
  [ -s "$1/vmlinuz" ] || return 1
  for m in "${modules[@]}"; do [ -s "$1/$m.order" ] || return 1; done
}
if [ -z "$package" ] || ! unpacked "$kernel_dir"; then
  if [ -z "$package" ]; then
    kernel_dir=$(find "$cache" -maxdepth 2 -name vmlinuz -printf '%h\n' | head -1)
    [ -n "$kernel_dir" ] || { echo "qemu-sg-test: no linux-image-amd64 package known to apt" >&2; exit 1; }
  else
    echo "qemu-sg-test: unpacking $package"
    # A package list older than the archive names a file that is gone: the
    # list is brought up to date once and the download tried again.
    if ! (cd "$work" && apt-get download "$package" >"$work/download.log" 2>&1); then
      "${sudo_cmd[@]}" apt-get update >>"$work/download.log" 2>&1 || true
      package=$(kernel_package)
      kernel_dir=$cache/$package
      (cd "$work" && apt-get download "$package" >>"$work/download.log" 2>&1) ||
        { cat "$work/download.log" >&2; exit 1; }
    fi
    dpkg-deb -x "$work"/"$package"_*.deb "$work/kernel"
    version=$(ls "$work/kernel/lib/modules")
    depmod -b "$work/kernel" "$version"
    tree=$work/kernel/lib/modules/$version
    rm -rf "$kernel_dir.new"
    mkdir -p "$kernel_dir.new/modules"
    cp "$work"/kernel/boot/vmlinuz-* "$kernel_dir.new/vmlinuz"
    # Each module after the ones it needs: modules.dep lists those in the
    # reverse of their loading order.
    for m in "${modules[@]}"; do
      line=$(grep -E "/$m\.ko(\.[a-z]+)?:" "$tree/modules.dep")
      : >"$kernel_dir.new/$m.order"
      for dep in $(echo "${line#*:}" | tr ' ' '\n' | tac) "${line%%:*}"; do
        name=$(basename "$dep")
        cp -n "$tree/$dep" "$kernel_dir.new/modules/$name"
        echo "$name" >>"$kernel_dir.new/$m.order"
      done
    done
    rm -rf "$kernel_dir" "$work/kernel" "$work"/*.deb
    mv "$kernel_dir.new" "$kernel_dir"
  fi
else
  echo "qemu-sg-test: reusing $package from $kernel_dir"
fi

# The media: a file whose every word tells its place, and a tiny disk.
medium_blocks=1024
"$bin/velmoria-sg-probe" --make-medium "$work/medium.raw" "$medium_blocks"
truncate -s 1M "$work/disk.raw"

# The initramfs: busybox, the modules, the programs and their libraries.
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc/velmoria,lib/modules,opt/velmoria}
cp /bin/busybox "$root/bin/busybox"
cp "$kernel_dir"/modules/* "$root/lib/modules/"
cp "$kernel_dir"/*.order "$root/etc/velmoria/"
cp -r "$bin/velmoria-sg-probe" "$bin/velmoria-burn" "$bin/libzelk.so" "$bin/libzelk_aspi_sg.so" \
  "$bin/MSG" "$root/opt/velmoria/"
for f in /bin/busybox "$bin/velmoria-sg-probe" "$bin/velmoria-burn" "$bin/libzelk.so" \
  "$bin/libzelk_aspi_sg.so"; do
  ldd "$f" 2>/dev/null | grep -oE '/[^ ]+' || true
done | sort -u | while read -r lib; do
  cp -L --parents "$lib" "$root/"
done
sox -n -r 44100 -c 2 -b 16 "$root/opt/velmoria/tone.wav" synth 1 sine 440 vol 0.5

# What each guest is: its probe options and its modules.
echo "--bus virtio-scsi --units 3 --adapter virtio_scsi --disk-node sg0 --medium-unit 0" \
  "--medium-blocks $medium_blocks --empty-unit 1 --slow-unit 2 $probe_extra" \
  >"$root/etc/velmoria/virtio-scsi.args"
echo "--bus ahci --units 3 --adapter ahci --medium-unit 0 --medium-blocks $medium_blocks" \
  "--empty-unit 1 --slow-unit 2 $probe_extra" >"$root/etc/velmoria/ahci.args"
echo "sg sr_mod virtio_pci virtio_scsi" >"$root/etc/velmoria/virtio-scsi.modules"
echo "sg sr_mod ahci" >"$root/etc/velmoria/ahci.modules"

cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
# Ends whatever the firmware left on the console's line.
echo
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
bus=$(sed -n 's/.*velmoria.bus=\([a-z-]*\).*/\1/p' /proc/cmdline)
loaded=" "
for m in $(cat /etc/velmoria/$bus.modules); do
  for f in $(cat /etc/velmoria/$m.order); do
    case $loaded in *" $f "*) continue ;; esac
    insmod /lib/modules/$f || echo "$bus: insmod $f failed"
    loaded="$loaded$f "
  done
done
# The units appear as the drivers find them: wait until the count settles.
last=-1; same=0; tries=0
while [ $same -lt 20 ] && [ $tries -lt 600 ]; do
  n=$(ls /sys/class/scsi_generic 2>/dev/null | wc -l)
  if [ "$n" = "$last" ] && [ "$n" -gt 0 ]; then same=$((same + 1)); else same=0; fi
  last=$n; tries=$((tries + 1)); sleep 0.1
done
for n in /sys/class/scsi_generic/*; do
  echo "$bus node $(basename $n): type $(cat $n/device/type) $(cat $n/device/vendor) $(cat $n/device/model) host $(readlink $n/device | sed 's,.*/,,')"
done
cd /opt/velmoria
./velmoria-sg-probe $(cat /etc/velmoria/$bus.args)
echo "VELMORIA-RESULT $bus probe $?"
./velmoria-sg-probe --engine --bus $bus --units 3
echo "VELMORIA-RESULT $bus engine $?"
./velmoria-burn tone.wav >/tmp/burn.out 2>/tmp/burn.err
rc=$?
sed "s/^/$bus velmoria-burn: /" /tmp/burn.out /tmp/burn.err
ok=0
[ $rc = 1 ] || { echo "$bus velmoria-burn: FAILED: exit code $rc where 1 was due"; ok=1; }
grep -q "^no recorder found" /tmp/burn.err || { echo "$bus velmoria-burn: FAILED: no \"no recorder found\""; ok=1; }
[ "$(grep -cE '^  QEMU QEMU (CD|DVD)-ROM at host adapter [0-2], target 0: a reader, it cannot write CDs$' /tmp/burn.err)" = 3 ] ||
  { echo "$bus velmoria-burn: FAILED: the three QEMU units are not each named as a reader"; ok=1; }
echo "VELMORIA-RESULT $bus burn $ok"
echo "VELMORIA-DONE $bus"
poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$work/initrd.gz")

# Reads of the slow unit: QEMU lets a read through while its bucket holds
# little and then holds the next one until the bytes before it have drained
# at this rate; the probe's held-back read thus waits about 85 s. The probe
# counts on this rate (kSlowBytesPerSecond) to know when the late answer has
# come and the read's buffer can be looked at.
slow=throttling.bps-read=960
medium="file=$work/medium.raw,format=raw,media=cdrom,readonly=on"
common=(-machine q35 -accel tcg -m 512 -smp 2 -nodefaults -nographic -no-reboot -serial stdio
  -monitor none -kernel "$kernel_dir/vmlinuz" -initrd "$work/initrd.gz")
virtio=(-device virtio-scsi-pci,id=scsi0
  -drive if=none,id=disk0,file="$work/disk.raw",format=raw
  -device scsi-hd,bus=scsi0.0,scsi-id=0,drive=disk0
  -drive if=none,id=cd0,"$medium" -device scsi-cd,bus=scsi0.0,scsi-id=1,drive=cd0
  -drive if=none,id=cd1,media=cdrom -device scsi-cd,bus=scsi0.0,scsi-id=2,drive=cd1
  -drive if=none,id=cd2,"$medium",$slow -device scsi-cd,bus=scsi0.0,scsi-id=3,drive=cd2)
ahci=(-drive if=none,id=cd0,"$medium" -device ide-cd,bus=ide.0,drive=cd0
  -drive if=none,id=cd1,media=cdrom -device ide-cd,bus=ide.1,drive=cd1
  -drive if=none,id=cd2,"$medium",$slow -device ide-cd,bus=ide.2,drive=cd2)
append="console=ttyS0 quiet panic=-1"
guest_limit=420

echo "qemu-sg-test: booting the virtio-scsi and the AHCI guest ($package, software emulation)"
timeout "$guest_limit" qemu-system-x86_64 "${common[@]}" "${virtio[@]}" \
  -append "$append velmoria.bus=virtio-scsi" </dev/null >"$cache/virtio-scsi.log" 2>&1 &
virtio_pid=$!
timeout "$guest_limit" qemu-system-x86_64 "${common[@]}" "${ahci[@]}" \
  -append "$append velmoria.bus=ahci" </dev/null >"$cache/ahci.log" 2>&1 &
ahci_pid=$!
wait "$virtio_pid" || true
wait "$ahci_pid" || true

failed=0
for bus in virtio-scsi ahci; do
  log=$cache/$bus.log
  # The probe's lines, and what the kernel said meanwhile (the console
  # shows its warnings only, such as a command it gave up on).
  tr -d '\r' <"$log" | grep -E "^$bus |^\[ *[0-9.]+\] " | grep -v "\] reboot: " |
    sed -E "s/^(\[ *[0-9.]+\] )/$bus kernel: \1/" || true
  if ! grep -q "VELMORIA-DONE $bus" "$log"; then
    echo "qemu-sg-test: FAILED: the $bus guest never reported (console in $log):"
    tr -d '\r' <"$log" | tail -20
    failed=1
    continue
  fi
  for part in probe engine burn; do
    result=$(tr -d '\r' <"$log" | sed -n "s/^VELMORIA-RESULT $bus $part //p")
    if [ "$result" != 0 ]; then
      echo "qemu-sg-test: FAILED: $bus $part (exit ${result:-none})"
      failed=1
    fi
  done
done
echo "qemu-sg-test: $(($(date +%s) - started)) s, consoles in $cache/{virtio-scsi,ahci}.log"
if [ "$failed" != 0 ]; then
  echo "qemu-sg-test: FAILED"
  exit 1
fi
echo "qemu-sg-test: passed"
