#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a test program in its own process-id namespace (with its own /proc)
# when the kernel allows it, as root or through an unprivileged user
# namespace: the program then sees only the engine processes it starts, and
# every process it leaves behind ends with it. Elsewhere the program runs as
# it is, and its tests refuse to run while a quillmar_bin they did not start
# runs.
#   private_processes.sh <program> [arguments...]
for namespaces in "--pid --mount-proc" "--map-current-user --pid --mount-proc"; do
  # shellcheck disable=SC2086 # the options are meant to split
  if unshare $namespaces --kill-child true 2>/dev/null; then
    exec unshare $namespaces --kill-child "$@"
  fi
done
exec "$@"
