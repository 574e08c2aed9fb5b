# shellcheck shell=bash
# Sourced by the scripts: the project's cache folder, kept between runs on this machine
# (the emulator, the Wine prefix, scratch space for private apt lists).
export TIDEWIRE_CACHE="${TIDEWIRE_CACHE:-${HOME:-/root}/.cache/tidewire}"
