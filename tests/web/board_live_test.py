#!/usr/bin/env python3
"""The plant end to end: simulated units on a pseudo-terminal (qm7305-sim), the
line's service polling them live (qm7305-cli schedule run, AoVivo=1) and the
board (qm7305-web) open in headless Chromium. A unit's machine is made to work,
stand and be switched off; its tile follows each change within the poll
interval plus 5 s, without a reload. On PostgreSQL: two lines, each with its
own simulated units and service, written into one central database that the
board reads from an office's directory, in its TV mode.

  board_live_test.py --web qm7305-web --cli qm7305-cli --sim qm7305-sim [--backend sqlite|postgresql]

Exit code 0 when every check holds, 1 otherwise. Under the sanitizers (which
slow every program down) the time taken is printed, not judged.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# The same browser and helpers as the board's other browser test, beside this file.
from board_browser_test import browser, free_port, run

INTERVAL = 1
failures = []


def check(ok, what):
    print(("ok    " if ok else "FALHA ") + what)
    if not ok:
        failures.append(what)


def first_line(proc, what):
    ready, _, _ = select.select([proc.stdout if what == "sim" else proc.stderr], [], [], 30)
    stream = proc.stdout if what == "sim" else proc.stderr
    return stream.readline().decode().strip() if ready else ""


def state_of(driver, line):
    return driver.find_element(By.CSS_SELECTOR, 'a.bloco[href="/maquina?linha=%s&endereco=1"] .estado' % line).text


def psql(url, sql):
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", url], input=sql.encode(), check=True,
                   stdout=subprocess.DEVNULL)


def set_caminho(dados, caminho):
    settings = os.path.join(dados, "QM7305Konfg.txt")
    with open(settings, encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    lines = ["Caminho=" + caminho if l.startswith("Caminho=") else l for l in lines]
    with open(settings, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines))


def start_line(args, root, name, caminho, procs):
    """A line's simulated units and its service; the simulator's input."""
    sim = subprocess.Popen([args.sim, "--sim-units", "2", "--comandos"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    procs.append(sim)
    device = first_line(sim, "sim")
    if not device.startswith("/dev/"):
        sys.exit("qm7305-sim did not start: " + device)
    dados = os.path.join(root, "dados-" + (name or "linha"))
    run([args.cli, "init", "--dados", dados])
    set_caminho(dados, caminho)
    with open(os.path.join(dados, "QM7305makina.txt"), "w", encoding="utf-8", newline="") as f:
        f.write("Tx_Todas\r\nPrensa 1\r\nPrensa 2\r\n")
    if name:
        run([args.cli, "--dados", dados, "linha", "set", name])
    run([args.cli, "--dados", dados, "schedule", "live", str(INTERVAL)])
    with open(os.path.join(root, "servico-%s.txt" % (name or "linha")), "w") as log:
        procs.append(subprocess.Popen([args.cli, "--dados", dados, "--port", device, "schedule", "run"],
                                      stdout=log, stderr=log))
    return sim, dados


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--web", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--backend", choices=("sqlite", "postgresql"), default="sqlite")
    args = p.parse_args()
    strict = "ASAN_OPTIONS" not in os.environ
    if args.backend == "postgresql" and not os.environ.get("QM_TEST_PG_URL"):
        print("sem servidor PostgreSQL (QM_TEST_PG_URL): pulado")
        return 77
    root = tempfile.mkdtemp(prefix="qm7305-ao-vivo-")
    procs = []
    driver = None
    schema = None
    try:
        if args.backend == "sqlite":
            names, caminho = [""], ""
        else:
            url = os.environ["QM_TEST_PG_URL"]
            schema = "qmv_" + uuid.uuid4().hex[:12]
            psql(url, "CREATE SCHEMA " + schema)
            names, caminho = ["prensas", "tornos"], url + "?options=-csearch_path%3D" + schema
        sims = {name: start_line(args, root, name, caminho, procs) for name in names}
        # The board reads the line's own directory on SQLite, an office's on the server.
        board_dados = sims[""][1] if args.backend == "sqlite" else os.path.join(root, "escritorio")
        if args.backend == "postgresql":
            run([args.cli, "init", "--dados", board_dados])
            set_caminho(board_dados, caminho)
            run([args.cli, "--dados", board_dados, "schedule", "live", str(INTERVAL)])
        port = free_port()
        board = subprocess.Popen([args.web, "--dados", board_dados, "--listen", "127.0.0.1:%d" % port],
                                 stderr=subprocess.PIPE)
        procs.append(board)
        said = first_line(board, "board")
        if not said.startswith("Quadro em http://127.0.0.1:%d/" % port):
            sys.exit("qm7305-web did not start: " + said)

        driver = browser()
        driver.get("http://127.0.0.1:%d/%s" % (port, "" if args.backend == "sqlite" else "?tv=1"))
        header = driver.find_element(By.TAG_NAME, "header")
        steps = (("trabalhando", "Trabalhando"), ("parada", "Parado"), ("desligada", "Desligado"),
                 ("trabalhando", "Trabalhando"))
        for i, (command, shown) in enumerate(steps):
            # Each step on one line, in turn: the other line's tile stays as it was.
            line = names[i % len(names)]
            sim = sims[line][0]
            sim.stdin.write(("maquina 1 %s\n" % command).encode())
            sim.stdin.flush()
            start = time.monotonic()
            what = "linha %s, maquina 1 %s" % (line or "(sem nome)", command)
            try:
                WebDriverWait(driver, 60, poll_frequency=0.1,
                              ignored_exceptions=[StaleElementReferenceException]).until(
                    lambda d: state_of(d, line) == shown)
                took = time.monotonic() - start
                check(took <= INTERVAL + 5 or not strict,
                      "%s: o bloco mostra %s em %.1f s (limite %d s)" % (what, shown, took, INTERVAL + 5))
            except Exception as e:  # the wait's timeout
                check(False, "%s: o bloco mostra %s (%s)" % (what, shown, type(e).__name__))
        check(header.is_displayed(), "a pagina nao foi recarregada")
    finally:
        if driver:
            driver.quit()
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if schema:
            psql(os.environ["QM_TEST_PG_URL"], "SET client_min_messages = warning; DROP SCHEMA %s CASCADE" % schema)
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
