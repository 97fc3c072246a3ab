#!/usr/bin/env bash
# Every include points down: window, cli -> core -> authorizer -> soap, net -> base.
set -u
cd "$(dirname "$0")/../.."
status=0
check() {  # folder, forbidden include pattern, what it may not reach
  local hits
  hits=$(grep -rnE "#include \"($2)" "$1" --include='*.h' --include='*.cpp' 2>/dev/null || true)
  if [ -n "$hits" ]; then
    echo "$1/ reaches $3:"
    echo "$hits"
    status=1
  fi
}
check window "cli/|soap/|net/" "past authorizer/"
check cli "window/|soap/|net/" "past authorizer/"
check core "window/|cli/|soap/|net/" "past authorizer/ or up"
check authorizer "window/|cli/|core/" "the layers above it"
check soap "window/|cli/|core/|authorizer/" "the layers above it"
check net "window/|cli/|core/|authorizer/" "the layers above it"
check base "window/|cli/|core/|authorizer/|soap/|net/" "the layers above it"
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
