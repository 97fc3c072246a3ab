#!/usr/bin/env bash
# Each layer includes only itself and the layers below it:
# app, cli -> app/core -> service -> service/soap -> base.
set -u
cd "$(dirname "$0")/../.."
status=0
check() {  # folder, file pattern, forbidden include pattern, what it may not reach
  local hits
  hits=$(grep -rnE "#include \"($3)" $1 --include='*.h' --include='*.cpp' 2>/dev/null | grep -E "^$2" || true)
  if [ -n "$hits" ]; then
    echo "$1 reaches $4:"
    echo "$hits"
    status=1
  fi
}
check "app" "app/[^/]+:" "service/soap/" "the SOAP layer"
check "app/core" "app/core/" "service/soap/|app/[^c/][^/]*\.h|cli/" "the window or the SOAP layer"
[ -d cli ] && check "cli" "cli/" "service/soap/|app/[^c/][^/]*\.h" "the window or the SOAP layer"
check "service" "service/[^/]+:" "app/|cli/" "the programs"
check "service/soap" "service/soap/" "app/|cli/|service/[a-z_]+\.h" "the layers above it"
check "base" "base/" "app/|cli/|service/" "the layers above it"
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
