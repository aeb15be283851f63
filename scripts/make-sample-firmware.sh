#!/usr/bin/env bash
# Writes a small sample firmware folder for the simulated displays: synthetic Intel HEX
# images, system files, a braille table and secondary-processor files. Nothing in it is real
# firmware; it exercises every step of an update.
# Usage: scripts/make-sample-firmware.sh [FOLDER]   (default: build/sample-firmware)
#   FOLDER/vivanta   for the models with folders on the device (Vivanta, Linkara, Rilavo, Solvina)
#   FOLDER/corvelle  for the models with single system files (Corvelle, Mirabel, Lumira)
#   FOLDER/planova   for the Planova models
set -euo pipefail
out=${1:-$(dirname "$0")/../build/sample-firmware}

# One Intel HEX data record of `count` bytes at `address`, the bytes derived from `seed`.
hex_record() {
  local address=$1 count=$2 seed=$3 sum line byte text i
  printf -v line ':%02X%04X00' "$count" "$address"
  sum=$((count + (address >> 8) + (address & 0xFF)))
  for ((i = 0; i < count; i++)); do
    byte=$(((seed * 31 + address + i * 7) & 0xFF))
    printf -v text '%02X' "$byte"
    line+=$text
    sum=$((sum + byte))
  done
  printf '%s%02X\r\n' "$line" $(((0x100 - (sum & 0xFF)) & 0xFF))
}

# An image of `records` records of 16 bytes from address 0, then the end record.
hex_image() {
  local records=$1 seed=$2 r
  for ((r = 0; r < records; r++)); do
    hex_record $((r * 16)) 16 "$seed"
  done
  printf ':00000001FF\r\n'
}

braille_table() {
  local code
  printf 'Sample braille table\n'
  for ((code = 0; code < 256; code++)); do
    printf '%d%d\n' $(((code % 8) + 1)) $(((code / 8 % 8) + 1))
  done
}

mkdir -p "$out/vivanta" "$out/corvelle" "$out/planova"
# The steps below change into the model folders; a relative FOLDER must not move with them.
out=$(cd "$out" && pwd)

cd "$out/vivanta"
hex_image 48 1 >VIVANTA.hex
hex_image 8 2 >8051.hex
printf 'VNC2 sample image\n' >vnc2.rom
printf '[config]\nlanguage=de\n' >CONFIG.KSF
printf 'sample messages de\n' >DE.KSF
printf 'sample messages en\n' >EN.KSF
printf 'braille\nkestrix\n' >de_hangman.lst
printf 'sample melody\n' >tune.KMF
printf 'sample tutorial\n' >intro.KTF
printf 'sample demo\n' >demo.txt

cd "$out/corvelle"
hex_image 32 3 >CORVELLE.h00
hex_image 32 4 >CORVELLE.h01
hex_image 8 5 >8051.hex
printf 'sample messages\n' >MSG.KSF
printf 'sample keyboard layout\n' >KBDLYOUT.KSF
printf 'sample printers\n' >PRINTERS.KSF
printf 'sample help\n' >HELP.KSF
printf 'braille\nkestrix\n' >HANGMAN.LST
braille_table >Sample.asc

cd "$out/planova"
hex_image 32 6 >Planova.hex
hex_image 32 7 >PlanovaBluetooth.hex

echo "$out"
