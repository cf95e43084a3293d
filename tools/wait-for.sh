# Sourced by the run scripts.
# wait_for PID TENTHS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds (0), PID has ended or TENTHS tries have passed (its last status).
wait_for() {
  local pid=$1 tries=$2 _
  shift 2
  for _ in $(seq "$tries"); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  "$@"
}
