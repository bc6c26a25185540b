#!/usr/bin/env bash
# Unpacks the custom Python environment built by the environment's creation
# node into /scratch, activates it and runs the script given as argument.
#@ include validation/env/env_preamble.sh

time_execution "copy environment to scratch" \
  "cp '$root/input/custom_environment/custom_environment.tar.zst' '$root/scratch/'"
time_execution "decompress environment" \
  "zstd -d -c -q '$root/scratch/custom_environment.tar.zst' | tar -C '$root/scratch' -xf -"
time_execution "remove compressed environment" "rm '$root/scratch/custom_environment.tar.zst'"
source "$root/scratch/custom_environment/bin/activate"
exec python "$1"
