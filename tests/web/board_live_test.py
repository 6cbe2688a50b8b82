#!/usr/bin/env python3
"""The plant end to end: simulated units on a pseudo-terminal (qm7305-sim), the
line's service polling them live (qm7305-cli schedule run, AoVivo=1) and the
board (qm7305-web) open in headless Chromium. A unit's machine is made to work,
stand and be switched off; its tile follows each change within the poll
interval plus 5 s, without a reload.

  board_live_test.py --web qm7305-web --cli qm7305-cli --sim qm7305-sim

Exit code 0 when every check holds, 1 otherwise. Under the sanitizers (which
slow every program down) the time taken is printed, not judged.
"""

import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

INTERVAL = 1
failures = []


def check(ok, what):
    print(("ok    " if ok else "FALHA ") + what)
    if not ok:
        failures.append(what)


def run(cmd):
    r = subprocess.run(cmd, capture_output=True)
    if r.returncode != 0:
        sys.exit("%s: %s" % (" ".join(cmd), r.stderr.decode()))
    return r.stdout.decode()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def first_line(proc, what):
    ready, _, _ = select.select([proc.stdout if what == "sim" else proc.stderr], [], [], 30)
    stream = proc.stdout if what == "sim" else proc.stderr
    return stream.readline().decode().strip() if ready else ""


def browser():
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,900"):
        options.add_argument(a)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def state_of(driver):
    return driver.find_element(By.CSS_SELECTOR, '.bloco[data-endereco="1"] .estado').text


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--web", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--sim", required=True)
    args = p.parse_args()
    strict = "ASAN_OPTIONS" not in os.environ
    root = tempfile.mkdtemp(prefix="qm7305-ao-vivo-")
    procs = []
    driver = None
    try:
        sim = subprocess.Popen([args.sim, "--sim-units", "2", "--comandos"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        procs.append(sim)
        device = first_line(sim, "sim")
        if not device.startswith("/dev/"):
            sys.exit("qm7305-sim did not start: " + device)
        dados = os.path.join(root, "dados")
        run([args.cli, "init", "--dados", dados])
        with open(os.path.join(dados, "QM7305makina.txt"), "w", encoding="utf-8", newline="") as f:
            f.write("Tx_Todas\r\nPrensa 1\r\nPrensa 2\r\n")
        run([args.cli, "--dados", dados, "schedule", "live", str(INTERVAL)])
        with open(os.path.join(root, "servico.txt"), "w") as log:
            service = subprocess.Popen([args.cli, "--dados", dados, "--port", device, "schedule", "run"],
                                       stdout=log, stderr=log)
        procs.append(service)
        port = free_port()
        board = subprocess.Popen([args.web, "--dados", dados, "--listen", "127.0.0.1:%d" % port],
                                 stderr=subprocess.PIPE)
        procs.append(board)
        said = first_line(board, "board")
        if not said.startswith("Quadro em http://127.0.0.1:%d/" % port):
            sys.exit("qm7305-web did not start: " + said)

        driver = browser()
        driver.get("http://127.0.0.1:%d/" % port)
        header = driver.find_element(By.TAG_NAME, "header")
        for command, shown in (("trabalhando", "Trabalhando"), ("parada", "Parado"), ("desligada", "Desligado"),
                               ("trabalhando", "Trabalhando")):
            sim.stdin.write(("maquina 1 %s\n" % command).encode())
            sim.stdin.flush()
            start = time.monotonic()
            try:
                WebDriverWait(driver, 60, poll_frequency=0.1,
                              ignored_exceptions=[StaleElementReferenceException]).until(
                    lambda d: state_of(d) == shown)
                took = time.monotonic() - start
                within = took <= INTERVAL + 5
                check(within or not strict,
                      "maquina 1 %s: o bloco mostra %s em %.1f s (limite %d s)" % (command, shown, took, INTERVAL + 5))
            except Exception as e:  # the wait's timeout
                check(False, "maquina 1 %s: o bloco mostra %s (%s; mostra %s)" % (command, shown, type(e).__name__,
                                                                                  state_of(driver)))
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
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
