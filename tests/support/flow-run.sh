#!/bin/bash
# Runs a whole-application flow in a folder of this run alone, so two runs of
# the same build (a second scripts/test.sh beside the first) never share one:
#   flow-run.sh BASE COMMAND [ARG...]
# makes BASE.XXXXXX and runs COMMAND ARG... BASE.XXXXXX/work (a flow takes its
# work folder last). A run that passed or was skipped (77) leaves nothing
# behind; a failed one keeps its folder, with the flow's screenshots and logs,
# and says where. TOVRIN_KEEP_FLOW_FOLDERS=1 keeps a passing run's too (to
# look at its screenshots).
set -u
[ $# -ge 2 ] || { echo "flow-run: BASE COMMAND is missing" >&2; exit 2; }
base=$1
shift
mkdir -p "$(dirname "$base")" || exit 1
run=$(mktemp -d "$base.XXXXXX") || exit 1
# Said first too: a run CTest ends at its time-out never reaches the end.
echo "flow-run: this run's folder is $run"
status=0
"$@" "$run/work" || status=$?
if [ "${TOVRIN_KEEP_FLOW_FOLDERS:-}" = 1 ]; then
    echo "flow-run: exited $status; its folder stays at $run"
elif [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
    # A flow may leave read-only files (a locked library, say).
    chmod -R u+rwX "$run" 2>/dev/null
    rm -rf "$run"
else
    echo "flow-run: exited $status; its folder, with the screenshots and logs, stays at $run" >&2
fi
exit "$status"
