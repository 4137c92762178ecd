#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for trying the array job: munged,
# slurmctld and slurmd started by hand (no systemd), everything they keep in
# CARPETA, their own key, socket and ports. Needs root and Debian's
# slurm-wlm and munge (scripts/slurm/prueba.sh installs them).
#   scripts/slurm/cluster-local.sh start CARPETA   # prints the SLURM_CONF to export
#   scripts/slurm/cluster-local.sh stop CARPETA
# Then, with SLURM_CONF=CARPETA/slurm.conf exported, sbatch, squeue, scancel
# and scripts/slurm/lanza.sh work as on a real cluster; the partition is
# "local", one node named localhost with this machine's CPUs.
# Every wait is bounded; stop cancels the jobs and ends each daemon by the PID
# that start recorded, killing it if it does not end in time. A failed start
# stops what it had started and shows the daemons' logs.
#
# The settings, and why (Debian 12's Slurm 22.05, as root, no systemd, no
# usable cgroups):
# - proctrack/linuxproc and task/none: with the cgroup plugins the node
#   drains, and the job is still reported as completed with exit 0.
# - select/cons_tres with CR_CPU: otherwise each task takes the whole node.
# - batch_sched_delay=0: tasks start as soon as there is a free CPU.
# - kill_invalid_depend: a job whose dependency can never be met is
#   cancelled instead of waiting for ever (lanza.sh's merge waits with
#   afterany, which always is); EnforcePartLimits=ALL: a request larger than
#   the node is refused at once instead of waiting for ever.
# - a fresh state folder at every start: a drained node survives restarts.
set -euo pipefail

uso() {
    echo "usage: $0 start|stop CARPETA" >&2
    exit 2
}
[ $# -eq 2 ] || uso
orden=$1
carpeta=$2
[ -n "$carpeta" ] || uso
carpeta=$(realpath -m -- "$carpeta")
marca="$carpeta/.cluster-local"
# What each daemon's command line carries, so that a PID reused by another
# process is never signalled.
declare -A firma=(
    [munged]="$carpeta/munge/munge.socket"
    [slurmctld]="$carpeta/slurm.conf"
    [slurmd]="$carpeta/slurm.conf"
)

# hasta SEGUNDOS ORDEN...: runs ORDEN every 0.1 s until it succeeds; fails
# after SEGUNDOS, or at once when the daemon in $vigilado (if any) has ended.
vigilado=
hasta() {
    local limite=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $limite ] || return 1
        [ -z "$vigilado" ] || vive "$vigilado" || return 1
        sleep 0.1
    done
}

pid_de() {
    cat "$carpeta/pid/$1" 2>/dev/null || true
}

# vive DAEMON: the recorded process is running, and is ours.
vive() {
    local pid linea
    pid=$(pid_de "$1")
    [ -n "$pid" ] && linea=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") &&
        [[ $linea == *"${firma[$1]}"* ]]
}

ha_terminado() {
    ! vive "$1"
}

termina() {
    local demonio=$1
    vive "$demonio" || { rm -f "$carpeta/pid/$demonio"; return 0; }
    local pid
    pid=$(pid_de "$demonio")
    kill -TERM "$pid" 2>/dev/null || true
    if ! hasta 15 ha_terminado "$demonio"; then
        echo "$demonio ($pid) did not end within 15 s: killed" >&2
        kill -KILL "$pid" 2>/dev/null || true
        hasta 5 ha_terminado "$demonio" || echo "$demonio ($pid) is still there" >&2
    fi
    rm -f "$carpeta/pid/$demonio"
}

# pasos: the job steps still on the node, by the sockets slurmd keeps for them.
pasos() {
    compgen -G "$carpeta/spool/localhost_*" || true
}

# The PIDs of the step daemons (slurmstepd) that hold a file of this cluster open.
demonios_de_pasos() {
    local fd pid
    find /proc/[0-9]*/fd -lname "$carpeta/*" 2>/dev/null | while read -r fd; do
        pid=${fd#/proc/}
        pid=${pid%%/*}
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = slurmstepd ] && echo "$pid"
    done | sort -u
}

descendientes() {
    local hijo
    for hijo in $(ps -o pid= --ppid "$1"); do
        echo "$hijo"
        descendientes "$hijo"
    done
}

sin_trabajos() {
    [ -z "$(squeue -h -o %A)$(pasos)" ]
}

para() {
    vigilado=
    [ -f "$marca" ] || { echo "$carpeta holds no local cluster" >&2; return 1; }
    export SLURM_CONF="$carpeta/slurm.conf"
    # Jobs first: a step daemon ignores SIGTERM and outlives its slurmd.
    if vive slurmctld && vive slurmd && [ -n "$(squeue -h -o %A 2>/dev/null)$(pasos)" ]; then
        scancel --user=root --quiet 2>/dev/null || true
        hasta 20 sin_trabajos ||
            echo "jobs still there 20 s after scancel" >&2
    fi
    termina slurmd
    termina slurmctld
    termina munged
    local pid
    for pid in $(demonios_de_pasos); do
        echo "a job step outlived the cluster: slurmstepd $pid and its job killed" >&2
        # shellcheck disable=SC2046
        kill -KILL "$pid" $(descendientes "$pid") 2>/dev/null || true
    done
}

# puerto_libre PUERTO: nothing on this machine uses that TCP port.
puerto_libre() {
    local hex
    hex=$(printf '%04X' "$1")
    ! awk -v p=":$hex" 'NR > 1 && substr($2, length($2) - 4) == p {hallado = 1} END {exit !hallado}' \
        /proc/net/tcp /proc/net/tcp6
}

muestra_registros() {
    local registro
    # In the foreground the daemons write everything to standard error.
    for registro in "$carpeta"/log/*.err; do
        [ -s "$registro" ] || continue
        echo "--- ${registro#"$carpeta"/} (last lines)" >&2
        tail -n 15 "$registro" >&2
    done
}

munge_responde() {
    munge -n -S "$carpeta/munge/munge.socket" | unmunge -S "$carpeta/munge/munge.socket"
}

controlador_responde() {
    [[ $(scontrol ping) == *UP* ]]
}

nodo_libre() {
    [ "$(sinfo -h -n localhost -o %T)" = idle ]
}

arranca() {
    [ "$(id -u)" -eq 0 ] || { echo "the local cluster needs root" >&2; exit 1; }
    local programa
    for programa in munged mungekey slurmctld slurmd sbatch squeue sinfo scancel; do
        command -v "$programa" >/dev/null ||
            { echo "$programa is missing: install slurm-wlm and munge" >&2; exit 1; }
    done
    if [ -f "$marca" ]; then
        local demonio
        for demonio in munged slurmctld slurmd; do
            if vive "$demonio"; then
                echo "a cluster is running in $carpeta: stop it first" >&2
                exit 1
            fi
        done
        rm -rf "$carpeta"/{munge,estado,spool,log,pid,slurm.conf}
    elif [ -e "$carpeta" ] && [ -n "$(ls -A "$carpeta")" ]; then
        echo "$carpeta is not empty and holds no local cluster" >&2
        exit 1
    fi
    local arriba=$carpeta
    while [ "$arriba" != / ]; do
        arriba=$(dirname "$arriba")
        [ ! -d "$arriba" ] || [[ $(stat -c %A "$arriba") == *[xt] ]] ||
            { echo "munged needs every folder above its socket open to all: $arriba is not" >&2; exit 1; }
    done
    mkdir -p "$carpeta"/{munge,estado,spool,log,pid}
    touch "$marca"
    # munged refuses a socket folder that others can write, and clients
    # (jobs included) must be able to reach the socket through it.
    chmod 755 "$carpeta" "$carpeta/munge"
    trap 'echo "the local cluster did not start" >&2; muestra_registros; para || true' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    local puerto=16817
    until puerto_libre $puerto && puerto_libre $((puerto + 1)); do
        puerto=$((puerto + 2))
        [ $puerto -lt 17817 ] || { echo "no free pair of ports from 16817 to 17817" >&2; exit 1; }
    done

    # The node as slurmd sees it, under the name the configuration gives it.
    local nodo
    nodo=$(slurmd -C | head -n 1)
    nodo=$(sed -E 's/^NodeName=[^ ]+/NodeName=localhost NodeAddr=127.0.0.1/' <<<"$nodo")
    grep -q '^NodeName=localhost NodeAddr=127.0.0.1 CPUs=' <<<"$nodo" ||
        { echo "unexpected slurmd -C: $nodo" >&2; exit 1; }

    cat >"$carpeta/slurm.conf" <<EOF
ClusterName=tarvelio
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$puerto
SlurmdPort=$((puerto + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$carpeta/munge/munge.socket
StateSaveLocation=$carpeta/estado
SlurmdSpoolDir=$carpeta/spool
SlurmctldPidFile=$carpeta/spool/slurmctld.pid
SlurmdPidFile=$carpeta/spool/slurmd.pid
SlurmctldLogFile=$carpeta/log/slurmctld.log
SlurmdLogFile=$carpeta/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
DependencyParameters=kill_invalid_depend
EnforcePartLimits=ALL
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
KillWait=5
$nodo
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF="$carpeta/slurm.conf"

    mungekey --create --keyfile="$carpeta/munge/munge.key"
    munged --foreground --socket="$carpeta/munge/munge.socket" --key-file="$carpeta/munge/munge.key" \
        --pid-file="$carpeta/munge/munged.pid" --seed-file="$carpeta/munge/munged.seed" \
        </dev/null >>"$carpeta/log/munged.err" 2>&1 &
    echo $! >"$carpeta/pid/munged"
    vigilado=munged
    hasta 10 munge_responde ||
        { echo "munged did not answer within 10 s, or ended" >&2; exit 1; }

    slurmctld -D -f "$SLURM_CONF" </dev/null >>"$carpeta/log/slurmctld.err" 2>&1 &
    echo $! >"$carpeta/pid/slurmctld"
    vigilado=slurmctld
    hasta 20 controlador_responde ||
        { echo "slurmctld did not answer within 20 s, or ended" >&2; exit 1; }

    slurmd -D -f "$SLURM_CONF" -N localhost </dev/null >>"$carpeta/log/slurmd.err" 2>&1 &
    echo $! >"$carpeta/pid/slurmd"
    vigilado=slurmd
    hasta 20 nodo_libre ||
        { echo "the node was not idle within 20 s: $(sinfo -h -n localhost -o '%T %E' 2>&1)" >&2; exit 1; }

    vigilado=
    trap - EXIT INT TERM
    echo "export SLURM_CONF=$SLURM_CONF"
}

case $orden in
start) arranca ;;
stop) para ;;
*) uso ;;
esac
