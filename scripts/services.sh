#!/usr/bin/env bash
# Starts, stops and describes the test servers. None is needed yet.
set -euo pipefail
case "${1:-}" in
  start|stop|status|env) exit 0 ;;
  *) echo "usage: $0 start|stop|status|env" >&2; exit 2 ;;
esac
