#!/usr/bin/env bash
# From a fresh machine to the main job on the built-in simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh qm7305-cli
build/qm7305-cli init --dados build/dados
echo "== Relogio da unidade simulada 1: ler, acertar, ler de novo"
build/qm7305-cli --dados build/dados --port SIM --sim-units 4 clock read 1 + clock set 1 + clock read 1
echo "== Coleta: os dataloggers de 4 unidades simuladas, com 10 dias de eventos cada, no banco de dados"
build/qm7305-cli --dados build/dados --port SIM --sim-units 4 collect --units 1,2,3,4
